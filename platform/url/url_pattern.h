#pragma once

// Address patterns in the URL Pattern standard's forms, restricted to literal text and the
// wildcard "*" in each component.
//
// A pattern is compiled once, from a constructor string ("https://*.kelvo.io") or from its
// components one by one (`UrlPatternInit`), and then matched against parsed addresses any number
// of times, from any thread. Group syntax that the standard knows and this compiler does not
// support (named groups ":name", regular-expression groups "(...)", "{...}" groups and the
// modifiers "?", "+" and "*" after a group or wildcard) is refused at compile time with an error
// text that names the component and the construct, so a pattern either matches exactly as the
// standard says or does not compile at all.
//
// In every component "*" matches any run of characters, the empty run and dots included, so
// "https://*.kelvo.io" matches "https://a.b.kelvo.io/" but neither "https://kelvo.io/" nor
// "https://evilkelvo.io/". A literal character with a meaning in patterns is escaped with '\';
// in particular a '?' directly after "*" is that wildcard's modifier, so a query after a path
// wildcard is written "https://a.io/*\\?q=1" (the C++ literal of `/*\?q=1`).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/url.h"

namespace kelvo::url {

// The eight components a pattern constrains, in the standard's order.
enum class UrlPatternComponent : std::uint8_t {
    kProtocol,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
};
inline constexpr std::size_t kUrlPatternComponentCount = 8;

// How components that a pattern text leaves out are filled in.
enum class UrlPatternDefaults : std::uint8_t {
    // The standard's rules, then widened for matching page addresses: a query or fragment that
    // is omitted or empty becomes "*", and a path that is omitted, empty or "/" becomes "*".
    // A text that names a host but no port still matches the scheme's default port only.
    kWidened,
    // Exactly the URL Pattern standard's rules ("https://a.io/" matches the path "/" only).
    kStandard,
};

struct UrlPatternOptions {
    // Compare letters of the path, query and fragment without regard to ASCII case (the
    // standard's "ignoreCase"; the other components are canonicalised to lower case anyway,
    // or compared exactly).
    bool ignore_case = false;
    UrlPatternDefaults defaults = UrlPatternDefaults::kWidened;
};

// A pattern, or an input, given component by component, as the standard's URLPatternInit
// dictionary. Components that are not set are filled in by the standard's rules (from
// `base_url` where one is given).
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;
};

namespace detail {
struct ComponentMatcher;
struct PatternBuilder;
}  // namespace detail

class UrlPattern {
public:
    // Compiles a constructor string, such as "https://*.kelvo.io" or "https://app.kelvo.io/*".
    // A relative text ("/app/*") needs `base_url`. The error text says what was refused.
    static std::expected<UrlPattern, std::string> compile(std::string_view constructor_string,
                                                          UrlPatternOptions options = {});
    static std::expected<UrlPattern, std::string> compile(std::string_view constructor_string,
                                                          std::string_view base_url,
                                                          UrlPatternOptions options = {});
    // Compiles a pattern given component by component.
    static std::expected<UrlPattern, std::string> compile(const UrlPatternInit& init,
                                                          UrlPatternOptions options = {});

    UrlPattern(const UrlPattern&);
    UrlPattern(UrlPattern&&) noexcept;
    UrlPattern& operator=(const UrlPattern&);
    UrlPattern& operator=(UrlPattern&&) noexcept;
    ~UrlPattern();

    // True when every component of the address matches. Allocates nothing.
    bool matches(const Url& url) const;
    // Parses the text (against `base_url` when one is given) and matches it; a text that does
    // not parse matches nothing.
    bool matches(std::string_view address) const;
    bool matches(std::string_view address, std::string_view base_url) const;
    // Matches an input given component by component, canonicalised by the standard's rules; an
    // input that cannot be canonicalised matches nothing.
    bool matches(const UrlPatternInit& input) const;

    // The text the pattern was compiled from; for a pattern compiled from components, a
    // description of them such as {protocol: "https", hostname: "*.kelvo.io"}.
    const std::string& source() const { return m_source; }
    // The normalised pattern text of one component, e.g. "*" or "app.kelvo.io".
    const std::string& component(UrlPatternComponent which) const;

private:
    friend struct detail::PatternBuilder;
    UrlPattern();

    bool matches_components(const std::array<std::string_view, kUrlPatternComponentCount>&) const;

    std::string m_source;
    std::array<std::string, kUrlPatternComponentCount> m_texts;
    std::vector<detail::ComponentMatcher> m_matchers;
};

}  // namespace kelvo::url
