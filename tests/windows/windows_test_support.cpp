/*
 * Supports the tests with scratch directories, file reading, `reg` runs and hex text. The helpers
 * are independent of each other; the only lasting state is the counter that numbers scratch
 * directories. Failing to set up a scratch directory throws.
 */
#include "tests/windows/windows_test_support.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "platform/process.h"

namespace kelvo::test {

std::filesystem::path executable_dir() {
    std::wstring path(32768, L'\0');
    // The returned length leaves out the terminating null, so the resize cuts the buffer to the
    // path alone; on failure it is 0 and the result is empty.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
}

WindowsTempDir::WindowsTempDir(std::string_view name_part) {
    static std::atomic<int> counter{0};
    const std::string name = "kelvo-test " + std::string(name_part) + " " +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    m_path = std::filesystem::temp_directory_path() / std::filesystem::u8path(name);
    // Process ids get reused, so an earlier run may have left a directory of this name.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

WindowsTempDir::~WindowsTempDir() {
    // The error_code overload keeps a failed removal, such as of a file still open, from throwing
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int run_reg(const std::vector<std::string>& args) {
    auto status = platform::run_process_for_status({"reg", args, platform::kCreateNoWindow},
                                                   platform::ChildOutput::Discard);
    return status ? *status : -1;
}

std::string hex_of(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        // Where char is signed, 0xE9 would be negative and index before kHex; unsigned, it gives
        // "e9".
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

}  // namespace kelvo::test
