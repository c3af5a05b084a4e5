#pragma once

// Scratch space and environment changes for tests, undone when the test ends.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::test {

// A fresh directory under the system's temp directory, removed with everything in it when
// dropped.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets or unsets environment variables and restores their earlier values when dropped.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    ScopedEnv& set(const std::string& name, const std::string& value);
    ScopedEnv& unset(const std::string& name);

private:
    void remember(const std::string& name);
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Reads a whole file; nothing when it cannot be opened.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// Writes `bytes` to `path`, replacing it. Answers false on failure.
bool write_text_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kelvo::test
