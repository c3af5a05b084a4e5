// The UI language as the system reports it.

#include "platform/ui_language.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kelvo::platform {

std::uint16_t user_default_ui_language() {
    return static_cast<std::uint16_t>(GetUserDefaultUILanguage());
}

}  // namespace kelvo::platform
