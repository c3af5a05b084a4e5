#pragma once

// The update directory and the installer files in it.
//
// The directory is the system temp directory joined with "kelvo-update". On this system the
// temp directory is shared by all users, so the directory is kept private (see
// platform/private_dir.h): mode 0700, refused when it is a symbolic link or belongs to another
// user, and its files are opened without following links and only when they are regular files
// of ours. Another local user can neither make the shell write through a planted link nor read
// or swap the installer. Any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kelvo::app {

// The system temp directory (TMPDIR and the like, else /tmp) joined with "kelvo-update".
std::expected<std::filesystem::path, std::error_code> update_dir();

// Creates the update directory with its parents and, in it, the file `name` (a sanitised name,
// no separators), empty: an existing file of that name is truncated. The file is closed again.
// Answers the file's path.
std::expected<std::filesystem::path, std::error_code> create_update_file(std::string_view name);

// Appends all of `bytes` to the existing file at `path` in the update directory; it is not
// created. A failed write may leave part of the bytes in the file.
std::expected<void, std::error_code> append_update_file(const std::filesystem::path& path,
                                                        std::string_view bytes);

// The size of the installer file at `path`.
std::expected<std::uint64_t, std::error_code> update_file_size(const std::filesystem::path& path);

// Gives the installer file at `path` the execute bit for its owner, as a downloaded file has none.
std::expected<void, std::error_code> make_owner_executable(const std::filesystem::path& path);

}  // namespace kelvo::app
