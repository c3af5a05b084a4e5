#pragma once

// Helpers of the Windows tests, which run under Wine or on Windows itself.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::test {

// The directory of the running test executable; the helper programs lie beside it.
std::filesystem::path executable_dir();

// A fresh directory under the user's temp directory, removed with everything in it when the
// object goes. `name_part` goes into the directory's name (blanks and all).
class WindowsTempDir {
public:
    explicit WindowsTempDir(std::string_view name_part);
    ~WindowsTempDir();
    WindowsTempDir(const WindowsTempDir&) = delete;
    WindowsTempDir& operator=(const WindowsTempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The whole content of the file; empty when it cannot be read.
std::string read_whole_file(const std::filesystem::path& path);

// Runs `reg` with the arguments and answers its exit code (-1 when it cannot be started).
int run_reg(const std::vector<std::string>& args);

// `bytes` as lower-case hexadecimal, two digits a byte.
std::string hex_of(std::string_view bytes);

}  // namespace kelvo::test
