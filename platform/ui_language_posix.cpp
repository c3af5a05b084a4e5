// The UI language from the locale variables, as a Windows language id.

#include "platform/ui_language.h"

#include <string_view>

#include "platform/env.h"

namespace kelvo::platform {
namespace {

constexpr std::uint16_t kSublangDefault = 0x01;

}  // namespace

std::uint16_t user_default_ui_language() {
    for (std::string_view name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = read_env_raw(name);
        if (!value || value->empty()) {
            continue;
        }
        // LANGUAGE is a colon-separated priority list; its first entry counts.
        std::string_view first(*value);
        first = first.substr(0, first.find(':'));
        if (first.empty()) {
            continue;
        }
        std::uint16_t primary = primary_language_of(first);
        return static_cast<std::uint16_t>((kSublangDefault << 10) | primary);
    }
    return static_cast<std::uint16_t>((kSublangDefault << 10) | kLangEnglish);
}

}  // namespace kelvo::platform
