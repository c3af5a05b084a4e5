#include "shell/acl/glob.h"

#include <limits>

namespace kelvo::shell::acl {

std::expected<Glob, std::string> Glob::compile(std::string_view pattern) {
    if (pattern.size() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected("glob pattern is too long");
    }
    for (char c : pattern) {
        if (c == '?' || c == '[' || c == ']' || c == '\\') {
            return std::unexpected("glob \"" + std::string(pattern) + "\" uses \"" +
                                   std::string(1, c) + "\", which is not supported; only \"*\" is");
        }
    }
    Glob glob;
    glob.m_source = pattern;
    bool has_wildcard = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t star = pattern.find('*', start);
        const std::size_t end = star == std::string_view::npos ? pattern.size() : star;
        if (end > start) {
            glob.m_literals.push_back(
                {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start)});
        }
        if (star == std::string_view::npos) {
            break;
        }
        has_wildcard = true;
        start = star + 1;
    }
    glob.m_anchored_start = !pattern.starts_with('*');
    glob.m_anchored_end = !pattern.ends_with('*');
    if (!has_wildcard) {
        glob.m_shape = Shape::Exact;
    } else if (glob.m_literals.empty()) {
        glob.m_shape = Shape::Any;
    } else if (glob.m_literals.size() == 1 && glob.m_anchored_start) {
        glob.m_shape = Shape::Prefix;
    } else if (glob.m_literals.size() == 1 && glob.m_anchored_end) {
        glob.m_shape = Shape::Suffix;
    } else {
        glob.m_shape = Shape::General;
    }
    return glob;
}

bool Glob::matches(std::string_view label) const noexcept {
    switch (m_shape) {
        case Shape::Exact:
            return label == m_source;
        case Shape::Prefix:
            return label.starts_with(literal(m_literals[0]));
        case Shape::Suffix:
            return label.ends_with(literal(m_literals[0]));
        case Shape::Any:
            return true;
        case Shape::General:
            break;
    }
    return matches_general(label);
}

bool Glob::matches_general(std::string_view label) const noexcept {
    // With "*" as the only wildcard, the first and last literals are pinned to the label's ends
    // when no wildcard stands before or after them, and every literal between can be matched at
    // its leftmost place: taking the earliest match never makes a later literal unmatchable.
    std::size_t first = 0;
    std::size_t last = m_literals.size();
    std::size_t begin = 0;
    std::size_t end = label.size();
    if (m_anchored_start) {
        const std::string_view prefix = literal(m_literals[first++]);
        if (!label.starts_with(prefix)) {
            return false;
        }
        begin = prefix.size();
    }
    if (m_anchored_end && last > first) {
        const std::string_view suffix = literal(m_literals[--last]);
        if (end - begin < suffix.size() || !label.ends_with(suffix)) {
            return false;
        }
        end -= suffix.size();
    }
    for (std::size_t i = first; i < last; ++i) {
        const std::string_view piece = literal(m_literals[i]);
        const std::size_t at = label.substr(0, end).find(piece, begin);
        if (at == std::string_view::npos) {
            return false;
        }
        begin = at + piece.size();
    }
    return true;
}

}  // namespace kelvo::shell::acl
