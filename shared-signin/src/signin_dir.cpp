#include "shared-signin/src/signin_dir.h"

#include "platform/env.h"
#include "platform/temp_dir.h"

#include <cstdint>

namespace kelvo::signin {

std::string signin_dir_name(std::string_view home) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : home) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "kelvo-signin-";
    const auto low = static_cast<std::uint32_t>(hash);
    for (int shift = 28; shift >= 0; shift -= 4) {
        name.push_back(kHex[(low >> shift) & 0xF]);
    }
    return name;
}

std::filesystem::path signin_dir() {
    if (auto configured = platform::read_env_raw("KELVO_SIGNIN_DIR");
        configured && !configured->empty()) {
        return *configured;
    }
    std::filesystem::path base;
    if (auto runtime = platform::read_env_raw("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        base = *runtime;
    } else {
        base = platform::system_temp_dir();
    }
    // A HOME that is not valid text names the same directory as no HOME at all.
    const std::string home = platform::read_env_text("HOME").value_or("");
    // The path join adds a separator only where the base does not end with one.
    return base / signin_dir_name(home);
}

}  // namespace kelvo::signin
