// Stands in for an installer: writes the arguments it was started with, as CommandLineToArgvW
// splits its command line, to the file that KELVO_TEST_INSTALLER_RECORD names, one a line. The
// file is written under another name and renamed, so a reader never sees half of it.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <string>

int main() {
    wchar_t record[32768];
    const DWORD length = GetEnvironmentVariableW(L"KELVO_TEST_INSTALLER_RECORD", record, 32768);
    if (length == 0 || length >= 32768) {
        return 100;
    }
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return 101;
    }
    std::wstring text;
    for (int i = 1; i < count; ++i) {
        text += argv[i];
        text += L"\n";
    }
    LocalFree(argv);
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    const std::wstring partial = std::wstring(record) + L".partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 102;
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 103;
}
