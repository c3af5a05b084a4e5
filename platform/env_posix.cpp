// Environment access through the C library, whose values are raw bytes.

#include "platform/env.h"

#include <cstdlib>

namespace kelvo::platform {

std::optional<std::string> read_env_raw(std::string_view name) {
    // getenv needs a terminating zero, which a string_view does not promise.
    std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied because a later setenv may invalidate the pointer.
    return std::string(value);
}

bool write_env(std::string_view name, std::string_view value) {
    // An embedded zero would silently cut the name or value short at c_str().
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos) {
        return false;
    }
    return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

}  // namespace kelvo::platform
