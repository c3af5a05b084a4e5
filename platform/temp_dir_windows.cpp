#include "platform/temp_dir.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kelvo::platform {

std::filesystem::path system_temp_dir() {
    // The answer is at most MAX_PATH + 1 characters with its final backslash.
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 2, buffer);
    if (length == 0 || length > MAX_PATH + 1) {
        return std::filesystem::path(L"C:\\Windows\\Temp");
    }
    std::wstring path(buffer, length);
    // Without the final separator, so that joining a name reads the same as elsewhere.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) {
        path.pop_back();
    }
    return std::filesystem::path(path);
}

}  // namespace kelvo::platform
