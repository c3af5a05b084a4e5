/*
 * Compiles URL patterns into one matcher and one normalised text per component, and tests
 * addresses against them. The compile overloads repair the UTF-8 of their input, bring it into a
 * UrlPatternInit and pass that to PatternBuilder::build, which fills gaps and compiles component
 * by component up to the first error. The matches overloads lay out their input as eight string
 * views, which matches_components gives to the matchers. Texts, matchers and views are all indexed
 * by the enum value, so their orders have to change together. Compile failures return a text,
 * while input that fails to parse does not match.
 */
#include "platform/url/url_pattern.h"

#include <charconv>

#include "platform/url/pattern_init.h"
#include "platform/url/pattern_parser.h"
#include "platform/url/percent_encode.h"
#include "platform/url/url_parser.h"

namespace kelvo::url {
namespace {

using detail::CompiledComponent;
using detail::PatternOptions;

constexpr std::size_t index_of(UrlPatternComponent c) {
    return static_cast<std::size_t>(c);
}

// Components as a constructor string writes them, for `source()` of a pattern built from parts.
std::string describe_init(const UrlPatternInit& init) {
    std::string out;
    // Skips a component that is not set but shows an empty one: protocol "https" with port ""
    // gives {protocol: "https", port: ""}.
    const auto add = [&out](const char* name, const std::optional<std::string>& value) {
        if (value) {
            if (!out.empty()) {
                out += ", ";
            }
            out += name;
            out += ": \"";
            out += *value;
            out += '"';
        }
    };
    add("protocol", init.protocol);
    add("username", init.username);
    add("password", init.password);
    add("hostname", init.hostname);
    add("port", init.port);
    add("pathname", init.pathname);
    add("search", init.search);
    add("hash", init.hash);
    add("baseURL", init.base_url);
    return "{" + out + "}";
}

// Makes valid UTF-8 of a pattern text; the tokenizer reads code points.
std::string repaired(std::string_view text) {
    std::string scratch;
    return std::string(detail::repair_utf8(text, scratch));
}

// Unset stays unset instead of becoming empty, since build puts "*" only into components without a
// value.
std::optional<std::string> repaired_optional(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    return repaired(std::string_view(*text));
}

UrlPatternInit repaired(const UrlPatternInit& init) {
    // Filled by position, in the order UrlPatternInit declares its fields; all have one type, so
    // the compiler would not notice a swap.
    return UrlPatternInit{repaired_optional(init.protocol), repaired_optional(init.username),
                          repaired_optional(init.password), repaired_optional(init.hostname),
                          repaired_optional(init.port),     repaired_optional(init.pathname),
                          repaired_optional(init.search),   repaired_optional(init.hash),
                          repaired_optional(init.base_url)};
}

}  // namespace

namespace detail {

// The standard's "create" step once the components are known: fill in the defaults and
// compile each component.
struct PatternBuilder {
    static std::expected<UrlPattern, std::string> build(const UrlPatternInit& init,
                                                        std::string source,
                                                        UrlPatternOptions options);
};

std::expected<UrlPattern, std::string> PatternBuilder::build(const UrlPatternInit& init,
                                                             std::string source,
                                                             UrlPatternOptions options) {
    auto processed = process_init(init, InitType::kPattern, false);
    if (!processed) {
        return std::unexpected(processed.error());
    }
    UrlPatternInit& p = *processed;
    // After this loop all eight components hold a value, which the dereferences below depend on.
    // An empty text counts as a value and is not replaced.
    for (std::optional<std::string>* slot : {&p.protocol, &p.username, &p.password, &p.hostname,
                                             &p.port, &p.pathname, &p.search, &p.hash}) {
        if (!slot->has_value()) {
            *slot = "*";
        }
    }
    // An address without a port is matched as the empty text, so a port that only repeats the
    // scheme's default takes that form too: "443" with https becomes "". The whole text is
    // compared, so "443*" stays.
    if (is_special_scheme(*p.protocol) && default_port(*p.protocol) &&
        *p.port == std::to_string(*default_port(*p.protocol))) {
        p.port = "";
    }
    if (options.defaults == UrlPatternDefaults::kWidened) {
        // Page addresses carry any path, query and fragment unless the pattern asks for one.
        // The wildcard is built in place rather than assigned: g++ 12 at -O3 reports a false
        // -Wrestrict overlap inside libstdc++'s string assignment of a short literal here.
        if (p.search->empty()) {
            p.search.emplace(1, '*');
        }
        if (p.hash->empty()) {
            p.hash.emplace(1, '*');
        }
        // Components without a value became "*" above; this is for texts that were set, so the
        // path "/" is widened while "/app" is kept.
        if (p.pathname->empty() || *p.pathname == "/") {
            p.pathname.emplace(1, '*');
        }
    }

    UrlPattern pattern;
    pattern.m_source = std::move(source);
    pattern.m_matchers.resize(kUrlPatternComponentCount);
    // Stores the text and the matcher of one component in the same slot, which must exist already,
    // hence the resize above. On an error the slot is left untouched.
    const auto compile = [&pattern](UrlPatternComponent which, const std::string& text,
                                    const PatternOptions& component_options,
                                    const EncodingCallback& encode,
                                    const char* name) -> std::expected<void, std::string> {
        auto compiled = compile_component(text, component_options, encode, name);
        if (!compiled) {
            return std::unexpected(compiled.error());
        }
        pattern.m_texts[index_of(which)] = std::move(compiled->pattern);
        pattern.m_matchers[index_of(which)] = std::move(compiled->matcher);
        return {};
    };
    const PatternOptions plain{};
    // Only the path, query and fragment steps get ignore_case; the first five components are
    // compiled with plain.
    PatternOptions cased{};
    cased.ignore_case = options.ignore_case;
    PatternOptions path = cased;
    path.prefix = '/';
    // Literal port text in a pattern is kept as written: "443*" must keep its "443" even for
    // https, so no scheme (and no default port) takes part in canonicalising it.
    const auto port = [](std::string_view value) {
        static const std::string kNoScheme;
        return canonicalize_port(value, &kNoScheme);
    };

    // Every later step runs only while the previous one succeeded, so step ends up holding the
    // first error. The protocol goes first because the path step reads its matcher.
    std::expected<void, std::string> step = compile(UrlPatternComponent::kProtocol, *p.protocol,
                                                    plain, canonicalize_protocol, "protocol");
    if (step) {
        step = compile(UrlPatternComponent::kUsername, *p.username, plain, canonicalize_username,
                       "username");
    }
    if (step) {
        step = compile(UrlPatternComponent::kPassword, *p.password, plain, canonicalize_password,
                       "password");
    }
    if (step) {
        step = compile(UrlPatternComponent::kHostname, *p.hostname, plain,
                       hostname_pattern_is_ipv6(*p.hostname) ? canonicalize_ipv6_hostname
                                                             : canonicalize_hostname,
                       "hostname");
    }
    if (step) {
        step = compile(UrlPatternComponent::kPort, *p.port, plain, port, "port");
    }
    if (step) {
        // Asks the compiled protocol matcher, so this cannot move ahead of the protocol step. A
        // special scheme such as https gets '/' as the path prefix; otherwise the path is
        // canonicalised as opaque.
        const bool special =
            matches_special_scheme(pattern.m_matchers[index_of(UrlPatternComponent::kProtocol)]);
        step = special ? compile(UrlPatternComponent::kPathname, *p.pathname, path,
                                 canonicalize_pathname, "pathname")
                       : compile(UrlPatternComponent::kPathname, *p.pathname, cased,
                                 canonicalize_opaque_pathname, "pathname");
    }
    if (step) {
        step =
            compile(UrlPatternComponent::kSearch, *p.search, cased, canonicalize_search, "search");
    }
    if (step) {
        step = compile(UrlPatternComponent::kHash, *p.hash, cased, canonicalize_hash, "hash");
    }
    if (!step) {
        return std::unexpected(step.error());
    }
    return pattern;
}

}  // namespace detail

// These are defined here because the header only declares ComponentMatcher, and a vector of it
// needs the complete type to copy, move or destroy its elements.
UrlPattern::UrlPattern() = default;
UrlPattern::UrlPattern(const UrlPattern&) = default;
// The moved-from pattern has no matchers left; assign to it before matching with it again.
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(const UrlPattern&) = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view constructor_string,
                                                           UrlPatternOptions options) {
    const std::string text = repaired(constructor_string);
    auto init = detail::parse_constructor_string(text);
    if (!init) {
        return std::unexpected(init.error());
    }
    if (!init->protocol) {
        return std::unexpected("a relative pattern needs a base address: \"" + text + "\"");
    }
    return detail::PatternBuilder::build(*init, std::string(constructor_string), options);
}

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view constructor_string,
                                                           std::string_view base_url,
                                                           UrlPatternOptions options) {
    auto init = detail::parse_constructor_string(repaired(constructor_string));
    if (!init) {
        return std::unexpected(init.error());
    }
    // No check for a protocol here, as a relative text may get it from the base. source() keeps
    // the constructor string as given, not repaired and without the base.
    init->base_url = repaired(base_url);
    return detail::PatternBuilder::build(*init, std::string(constructor_string), options);
}

std::expected<UrlPattern, std::string> UrlPattern::compile(const UrlPatternInit& init,
                                                           UrlPatternOptions options) {
    return detail::PatternBuilder::build(repaired(init), describe_init(init), options);
}

const std::string& UrlPattern::component(UrlPatternComponent which) const {
    return m_texts[index_of(which)];
}

// The values must be in enum order. The first mismatch ends the test, and kOrder has to name each
// component, since one left out would go unchecked.
bool UrlPattern::matches_components(
    const std::array<std::string_view, kUrlPatternComponentCount>& values) const {
    // The host and path differ most often between addresses, so they are looked at first.
    static constexpr UrlPatternComponent kOrder[] = {
        UrlPatternComponent::kHostname, UrlPatternComponent::kProtocol,
        UrlPatternComponent::kPort,     UrlPatternComponent::kPathname,
        UrlPatternComponent::kUsername, UrlPatternComponent::kPassword,
        UrlPatternComponent::kSearch,   UrlPatternComponent::kHash,
    };
    for (UrlPatternComponent c : kOrder) {
        if (!m_matchers[index_of(c)].matches(values[index_of(c)])) {
            return false;
        }
    }
    return true;
}

bool UrlPattern::matches(const Url& url) const {
    // Ports go up to 65535, five digits, so the buffer is large enough. to_chars writes no
    // terminator, hence the separate length; it stays 0 without a port and gives an empty view.
    char port[8];
    std::size_t port_length = 0;
    if (url.port()) {
        port_length = static_cast<std::size_t>(
            std::to_chars(port, port + sizeof port, *url.port()).ptr - port);
    }
    static const std::string kEmpty;
    // The views point into url and the local port buffer, so they must not outlive this call. An
    // absent query or fragment looks the same to a pattern as an empty one.
    const std::array<std::string_view, kUrlPatternComponentCount> values = {
        url.scheme(),
        url.username(),
        url.password(),
        url.host_text(),
        std::string_view(port, port_length),
        url.path(),
        url.query() ? std::string_view(*url.query()) : std::string_view(kEmpty),
        url.fragment() ? std::string_view(*url.fragment()) : std::string_view(kEmpty),
    };
    return matches_components(values);
}

bool UrlPattern::matches(std::string_view address) const {
    // Parses on every call; to test one address against many patterns, parse it once and use the
    // Url overload.
    const auto url = parse_url(address);
    return url && matches(*url);
}

bool UrlPattern::matches(std::string_view address, std::string_view base_url) const {
    const auto base = parse_url(base_url);
    if (!base) {
        return false;
    }
    const auto url = parse_url(address, &*base);
    return url && matches(*url);
}

bool UrlPattern::matches(const UrlPatternInit& input) const {
    const auto processed = detail::process_init(repaired(input), detail::InitType::kUrl, true);
    if (!processed) {
        return false;
    }
    // Unlike build, this fills no gaps: it relies on process_init, called with these arguments, to
    // set all eight components. The views point into processed, which has to stay alive until the
    // match is done.
    const std::array<std::string_view, kUrlPatternComponentCount> values = {
        *processed->protocol, *processed->username, *processed->password, *processed->hostname,
        *processed->port,     *processed->pathname, *processed->search,   *processed->hash,
    };
    return matches_components(values);
}

}  // namespace kelvo::url
