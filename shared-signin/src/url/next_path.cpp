#include "shared-signin/src/url/next_path.h"

#include "shared-signin/src/url/unicode_space.h"

namespace kelvo::signin {

std::string normalize_next_path(std::string_view address) {
    std::string_view text = trim_unicode_white_space(address);
    if (auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
        text.remove_prefix(scheme_end + 3);
    }
    const auto start = text.find_first_of("/?#");
    if (start == std::string_view::npos) {
        return "/";
    }
    std::string path;
    if (text[start] != '/') {
        path.push_back('/');
    }
    path.append(text.substr(start));
    // Removing from the front one at a time leaves exactly one of a run of leading slashes.
    std::size_t extra = 0;
    while (path.size() - extra > 1 && path[extra] == '/' && path[extra + 1] == '/') {
        ++extra;
    }
    path.erase(0, extra);
    return path;
}

}  // namespace kelvo::signin
