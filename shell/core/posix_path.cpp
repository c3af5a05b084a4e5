#include "shell/core/posix_path.h"

namespace kelvo::shell::core {

namespace {

// Resolves "." and ".." segments and folds repeated separators. With `allow_above_root` a ".."
// that climbs above the start is kept; otherwise it is dropped. No leading or trailing "/".
std::string normalize_segments(std::string_view path, bool allow_above_root) {
    std::string out;
    std::size_t last_segment_length = 0;
    std::ptrdiff_t last_slash = -1;
    int dots = 0;
    char code = 0;
    const auto length = static_cast<std::ptrdiff_t>(path.size());
    for (std::ptrdiff_t i = 0; i <= length; ++i) {
        if (i < length) {
            code = path[static_cast<std::size_t>(i)];
        } else if (code == '/') {
            break;
        } else {
            code = '/';
        }
        if (code == '/') {
            if (last_slash == i - 1 || dots == 1) {
                // An empty segment or ".": nothing to add.
            } else if (dots == 2) {
                const std::size_t n = out.size();
                if (n < 2 || last_segment_length != 2 || out[n - 1] != '.' || out[n - 2] != '.') {
                    if (n > 2) {
                        const std::size_t slash = out.rfind('/');
                        if (slash == std::string::npos) {
                            out.clear();
                            last_segment_length = 0;
                        } else {
                            out.resize(slash);
                            const std::size_t previous = out.rfind('/');
                            last_segment_length = previous == std::string::npos
                                                      ? out.size()
                                                      : out.size() - 1 - previous;
                        }
                        last_slash = i;
                        dots = 0;
                        continue;
                    }
                    if (n != 0) {
                        out.clear();
                        last_segment_length = 0;
                        last_slash = i;
                        dots = 0;
                        continue;
                    }
                }
                if (allow_above_root) {
                    out += out.empty() ? ".." : "/..";
                    last_segment_length = 2;
                }
            } else {
                const auto start = static_cast<std::size_t>(last_slash + 1);
                const auto count = static_cast<std::size_t>(i - last_slash - 1);
                if (!out.empty()) {
                    out.push_back('/');
                }
                out.append(path.substr(start, count));
                last_segment_length = count;
            }
            last_slash = i;
            dots = 0;
        } else if (code == '.' && dots != -1) {
            ++dots;
        } else {
            dots = -1;
        }
    }
    return out;
}

}  // namespace

bool is_absolute_path(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string normalize_path(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    const bool absolute = path.front() == '/';
    const bool trailing = path.back() == '/';
    std::string out = normalize_segments(path, !absolute);
    if (out.empty()) {
        if (absolute) {
            return "/";
        }
        return trailing ? "./" : ".";
    }
    if (trailing) {
        out.push_back('/');
    }
    return absolute ? "/" + out : out;
}

std::string join_paths(std::span<const std::string> paths) {
    std::string joined;
    bool any = false;
    for (const std::string& path : paths) {
        if (path.empty()) {
            continue;
        }
        if (any) {
            joined.push_back('/');
        }
        joined += path;
        any = true;
    }
    return any ? normalize_path(joined) : ".";
}

std::string resolve_path(std::span<const std::string> paths, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(paths.size()) - 1; i >= -1 && !absolute;
         --i) {
        const std::string_view path =
            i >= 0 ? std::string_view(paths[static_cast<std::size_t>(i)]) : cwd;
        if (path.empty()) {
            continue;
        }
        resolved = std::string(path) + "/" + resolved;
        absolute = path.front() == '/';
    }
    resolved = normalize_segments(resolved, !absolute);
    if (absolute) {
        return "/" + resolved;
    }
    return resolved.empty() ? "." : resolved;
}

std::string dirname_of(std::string_view path) {
    if (path.empty()) {
        return ".";
    }
    const bool root = path.front() == '/';
    std::ptrdiff_t end = -1;
    bool matched_slash = true;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(path.size()) - 1; i >= 1; --i) {
        if (path[static_cast<std::size_t>(i)] == '/') {
            if (!matched_slash) {
                end = i;
                break;
            }
        } else {
            matched_slash = false;
        }
    }
    if (end == -1) {
        return root ? "/" : ".";
    }
    if (root && end == 1) {
        return "//";
    }
    return std::string(path.substr(0, static_cast<std::size_t>(end)));
}

std::string basename_of(std::string_view path, std::optional<std::string_view> suffix) {
    const auto length = static_cast<std::ptrdiff_t>(path.size());
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = -1;
    bool matched_slash = true;
    auto slice = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
        return std::string(
            path.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
    };
    if (suffix && !suffix->empty() && suffix->size() <= path.size()) {
        if (*suffix == path) {
            return "";
        }
        auto ext_index = static_cast<std::ptrdiff_t>(suffix->size()) - 1;
        std::ptrdiff_t first_non_slash_end = -1;
        for (std::ptrdiff_t i = length - 1; i >= 0; --i) {
            const char code = path[static_cast<std::size_t>(i)];
            if (code == '/') {
                if (!matched_slash) {
                    start = i + 1;
                    break;
                }
            } else {
                if (first_non_slash_end == -1) {
                    matched_slash = false;
                    first_non_slash_end = i + 1;
                }
                if (ext_index >= 0) {
                    if (code == (*suffix)[static_cast<std::size_t>(ext_index)]) {
                        if (--ext_index == -1) {
                            end = i;
                        }
                    } else {
                        ext_index = -1;
                        end = first_non_slash_end;
                    }
                }
            }
        }
        if (start == end) {
            end = first_non_slash_end;
        } else if (end == -1) {
            end = length;
        }
        return slice(start, end);
    }
    for (std::ptrdiff_t i = length - 1; i >= 0; --i) {
        if (path[static_cast<std::size_t>(i)] == '/') {
            if (!matched_slash) {
                start = i + 1;
                break;
            }
        } else if (end == -1) {
            matched_slash = false;
            end = i + 1;
        }
    }
    return end == -1 ? "" : slice(start, end);
}

std::string extname_of(std::string_view path) {
    std::ptrdiff_t start_dot = -1;
    std::ptrdiff_t start_part = 0;
    std::ptrdiff_t end = -1;
    bool matched_slash = true;
    // 0: no character before the dot yet; 1: a dot after a part; -1: a character before it.
    int pre_dot_state = 0;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(path.size()) - 1; i >= 0; --i) {
        const char code = path[static_cast<std::size_t>(i)];
        if (code == '/') {
            if (!matched_slash) {
                start_part = i + 1;
                break;
            }
            continue;
        }
        if (end == -1) {
            matched_slash = false;
            end = i + 1;
        }
        if (code == '.') {
            if (start_dot == -1) {
                start_dot = i;
            } else if (pre_dot_state != 1) {
                pre_dot_state = 1;
            }
        } else if (start_dot != -1) {
            pre_dot_state = -1;
        }
    }
    if (start_dot == -1 || end == -1 || pre_dot_state == 0 ||
        (pre_dot_state == 1 && start_dot == end - 1 && start_dot == start_part + 1)) {
        return "";
    }
    return std::string(path.substr(static_cast<std::size_t>(start_dot),
                                   static_cast<std::size_t>(end - start_dot)));
}

}  // namespace kelvo::shell::core
