// Environment access through the Windows process environment block, whose values are UTF-16.
// They are handed out as UTF-8; an unpaired surrogate makes the value invalid UTF-8, so that
// read_env_text refuses it as it refuses invalid bytes elsewhere.

#include "platform/env.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/windows_text.h"

namespace kelvo::platform {

std::optional<std::string> read_env_raw(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::wstring key = wide_of(name);
    std::wstring value(64, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(key.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            // An empty value answers 0 as well, but leaves the error unset.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (length < value.size()) {
            value.resize(length);
            return narrow_of(value);
        }
        // Too small: `length` is the size needed, its terminating zero included.
        value.assign(length, L'\0');
    }
}

bool write_env(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos) {
        return false;
    }
    return SetEnvironmentVariableW(wide_of(name).c_str(), wide_of(value).c_str()) != 0;
}

}  // namespace kelvo::platform
