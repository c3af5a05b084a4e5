#include "shell/core/core.h"

namespace kelvo::shell::core {

std::span<const CoreHandlerEntry> tray_handlers() {
    return {};
}

}  // namespace kelvo::shell::core
