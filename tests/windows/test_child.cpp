// A child program for the process tests. Its first argument names what it does:
//   args ...          writes every later argument, as the system splits the command line with
//                     CommandLineToArgvW, on a line of its own in hexadecimal UTF-8
//   handle <number>   writes "inherited" when the number is a handle open in this process,
//                     "not inherited" otherwise
//   flood <bytes>     writes that many bytes to standard output and to standard error, in
//                     turns of 4 KiB, so that a parent that reads only one pipe stalls it
//   exit <code> <text> writes the text to standard output and "err" to standard error, then
//                     exits with the code

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void write_out(DWORD which, const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

std::string hex(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr || count < 2) {
        return 100;
    }
    const std::string mode = utf8(argv[1]);
    if (mode == "args") {
        std::string out;
        for (int i = 2; i < count; ++i) {
            out += hex(utf8(argv[i])) + "\n";
        }
        write_out(STD_OUTPUT_HANDLE, out);
    } else if (mode == "handle" && count == 3) {
        const auto value =
            static_cast<std::uintptr_t>(std::strtoull(utf8(argv[2]).c_str(), nullptr, 10));
        DWORD flags = 0;
        const bool open = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
        write_out(STD_OUTPUT_HANDLE, open ? "inherited" : "not inherited");
    } else if (mode == "flood" && count == 3) {
        const auto total = std::strtoull(utf8(argv[2]).c_str(), nullptr, 10);
        const std::string out_chunk(4096, 'o');
        const std::string err_chunk(4096, 'e');
        for (unsigned long long done = 0; done < total; done += 4096) {
            write_out(STD_OUTPUT_HANDLE, out_chunk);
            write_out(STD_ERROR_HANDLE, err_chunk);
        }
    } else if (mode == "exit" && count == 4) {
        write_out(STD_OUTPUT_HANDLE, utf8(argv[3]));
        write_out(STD_ERROR_HANDLE, "err");
        const int code = std::atoi(utf8(argv[2]).c_str());
        LocalFree(argv);
        return code;
    } else {
        return 101;
    }
    LocalFree(argv);
    return 0;
}
