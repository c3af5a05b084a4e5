#pragma once

// Label globs: file-name-style wildcard patterns matched against a whole window or web-view label.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell::acl {

// A compiled glob. "*" matches any run of characters, the empty run included; every other
// character matches itself, case-sensitively, and the whole label must match. The other
// wildcard characters of file-name globs ("?", "[", "]", "\") are refused when compiling rather
// than taken literally, so that a pattern never silently means less than its author expected.
//
// A Glob is an immutable value, safe to share between threads; `matches` allocates nothing.
class Glob {
public:
    static std::expected<Glob, std::string> compile(std::string_view pattern);

    bool matches(std::string_view label) const noexcept;

    // The text the glob was compiled from.
    const std::string& source() const { return m_source; }

private:
    // A literal run of the source between wildcards, by position, so that copies stay valid.
    struct Literal {
        std::uint32_t offset;
        std::uint32_t length;
    };

    Glob() = default;
    std::string_view literal(const Literal& piece) const {
        return std::string_view(m_source).substr(piece.offset, piece.length);
    }

    // The common shapes get a direct test; everything else takes the general scan.
    enum class Shape : std::uint8_t {
        Exact,    // no "*": the label equals the source
        Prefix,   // one literal, then "*"
        Suffix,   // "*", then one literal
        Any,      // only "*"s
        General,  // anything else
    };

    bool matches_general(std::string_view label) const noexcept;

    std::string m_source;
    std::vector<Literal> m_literals;
    Shape m_shape = Shape::Exact;
    bool m_anchored_start = true;  // no "*" before the first literal
    bool m_anchored_end = true;    // no "*" after the last literal
};

}  // namespace kelvo::shell::acl
