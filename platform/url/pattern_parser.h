#pragma once

// Pattern strings of one component: parsing into parts, the normalised pattern text, and the
// compiled matcher. Only literal text and the full wildcard "*" are supported; every other
// group form is refused. Internal to platform_url.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::url::detail {

// The standard's encoding callback: canonicalises a piece of literal text for its component,
// or fails.
using EncodingCallback = std::function<std::expected<std::string, std::string>(std::string_view)>;

struct PatternOptions {
    // A code point that, written just before "*", belongs to the wildcard's part ("/" in paths).
    char prefix = '\0';
    bool ignore_case = false;
};

// A component's pattern compiled for matching: literal pieces with a wildcard between each two
// neighbours ("a*b*c" is {"a", "b", "c"}; a pattern without a wildcard is one piece).
struct ComponentMatcher {
    std::vector<std::string> pieces;
    bool ignore_case = false;
    // A lone "*" matches every value; it is the most common component pattern, so it is
    // recognised once here rather than on every match.
    bool matches_anything = false;

    bool matches(std::string_view value) const;
};

struct CompiledComponent {
    // The normalised pattern text, as the standard's URLPattern getters answer it.
    std::string pattern;
    ComponentMatcher matcher;
};

// Parses and compiles one component's pattern string. `component` names the component in
// error texts ("pathname").
std::expected<CompiledComponent, std::string> compile_component(std::string_view input,
                                                                const PatternOptions& options,
                                                                const EncodingCallback& encode,
                                                                std::string_view component);

// True when a compiled protocol pattern matches one of the special schemes (http, https, ...).
bool matches_special_scheme(const ComponentMatcher& protocol);

// Escapes the characters that have a meaning in pattern strings.
std::string escape_pattern_string(std::string_view input);

}  // namespace kelvo::url::detail
