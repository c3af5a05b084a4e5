#pragma once

// POSIX path text operations with the results of Node's `path.posix` for the same inputs, which
// is what the panel page's developers know. Pure text: nothing here looks at the file system,
// except that `resolve_path` starts from the given working directory.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvo::shell::core {

std::string normalize_path(std::string_view path);
std::string join_paths(std::span<const std::string> paths);
// Resolves right to left until an absolute path is formed, starting from `cwd`.
std::string resolve_path(std::span<const std::string> paths, std::string_view cwd);
std::string dirname_of(std::string_view path);
std::string basename_of(std::string_view path, std::optional<std::string_view> suffix = {});
std::string extname_of(std::string_view path);
bool is_absolute_path(std::string_view path);

}  // namespace kelvo::shell::core
