/*
 * Turns raw component text into the form the URL parser would write, mostly by running that parser
 * on a throwaway address and reading the component back. process_init builds on this: it first
 * copies components down from the base address, then lets the explicitly given ones overwrite
 * them. With kUrl the given values go through the canonicalize functions; with kPattern they pass
 * through as pattern text, and base values are escaped so that they stay literal. The protocol has
 * to be settled before the port and the pathname, because both are interpreted according to it.
 */
#include "platform/url/pattern_init.h"

#include <optional>

#include "platform/url/pattern_parser.h"
#include "platform/url/percent_encode.h"
#include "platform/url/url_parser.h"

namespace kelvo::url::detail {
namespace {

// The address that canonicalisation runs the parser's setters against.
Url dummy_url() {
    // Parsed once and then copied out per call, so a caller can change its copy freely. The result
    // is dereferenced unchecked, so the literal has to remain an address that parse_url accepts.
    static const Url dummy = *parse_url("https://dummy.invalid/");
    return dummy;
}

std::string refuse(std::string_view what, std::string_view value) {
    return "invalid " + std::string(what) + " \"" + std::string(value) + "\"";
}

}  // namespace

std::expected<std::string, std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    auto parsed = parse_url(std::string(value) + "://dummy.invalid/");
    if (!parsed) {
        return std::unexpected(refuse("protocol", value));
    }
    return parsed->scheme();
}

// Encoding has no failure path, so the expected here holds a value whatever the input.
// canonicalize_password relies on the same encode set.
std::expected<std::string, std::string> canonicalize_username(std::string_view value) {
    std::string out;
    percent_encode_append(out, value, EncodeSet::kUserinfo);
    return out;
}

std::expected<std::string, std::string> canonicalize_password(std::string_view value) {
    return canonicalize_username(value);
}

std::expected<std::string, std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    Url url = dummy_url();
    if (!UrlParser::parse_with_override(value, url, ParseState::kHostname)) {
        return std::unexpected(refuse("hostname", value));
    }
    return url.host_text();
}

// Checks characters, not address structure, so a piece of an address such as "[20" passes.
// "[::AB]" comes back as "[::ab]", while a '.' or a zone identifier's '%' is refused.
std::expected<std::string, std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    for (char c : value) {
        if (!is_ascii_hex(c) && c != '[' && c != ']' && c != ':') {
            return std::unexpected(refuse("IPv6 hostname", value));
        }
        result.push_back(ascii_lower(c));
    }
    return result;
}

std::expected<std::string, std::string> canonicalize_port(std::string_view value,
                                                          const std::string* protocol) {
    if (value.empty()) {
        return std::string();
    }
    Url url = dummy_url();
    // The scheme decides which port is the default one, and the URL standard drops a default port:
    // "443" under https ends up as the empty string. With a null protocol the dummy's own https
    // stays in force.
    if (protocol != nullptr) {
        UrlParser::set_scheme(url, *protocol);
    }
    if (!UrlParser::parse_with_override(value, url, ParseState::kPort)) {
        return std::unexpected(refuse("port", value));
    }
    return url.port_text();
}

std::expected<std::string, std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    // The parser makes every path absolute; a piece of a path pattern may be relative, so a
    // fake "/-" is put in front and cut off again. The '-' keeps a leading "." of the piece
    // from being read as a dot segment.
    const bool leading_slash = value.front() == '/';
    std::string modified = leading_slash ? std::string() : std::string("/-");
    modified += value;
    Url url = dummy_url();
    // The dummy address already has the path "/", which must go before the parser adds the
    // segments of the new one.
    UrlParser::clear_path(url, false);
    UrlParser::parse_with_override(modified, url, ParseState::kPathStart);
    std::string result = url.path();
    if (!leading_slash) {
        // Removes the two characters "/-" again: "foo" was parsed as "/-foo" and comes back as
        // "foo".
        result.erase(0, 2);
    }
    return result;
}

std::expected<std::string, std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    Url url = dummy_url();
    // The flag asks for an opaque path, the form used by non-special schemes, where the text is
    // one string and not a list of segments. No "/-" prefix is needed because nothing makes such a
    // path absolute.
    UrlParser::clear_path(url, true);
    if (!UrlParser::parse_with_override(value, url, ParseState::kOpaquePath)) {
        return std::unexpected(refuse("path", value));
    }
    return url.path();
}

std::expected<std::string, std::string> canonicalize_search(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    Url url = dummy_url();
    // The query is made present but empty first, so that the parser has a string to append to.
    // canonicalize_hash prepares the fragment the same way.
    UrlParser::set_query(url, std::string());
    UrlParser::parse_with_override(value, url, ParseState::kQuery);
    return url.query().value_or(std::string());
}

std::expected<std::string, std::string> canonicalize_hash(std::string_view value) {
    if (value.empty()) {
        return std::string();
    }
    Url url = dummy_url();
    UrlParser::set_fragment(url, std::string());
    UrlParser::parse_with_override(value, url, ParseState::kFragment);
    return url.fragment().value_or(std::string());
}

// Besides a plain "[", the forms "{[" and "\[" count, since a pattern may open with a group or an
// escape. A lone "[" is below the two-character minimum and gives false.
bool hostname_pattern_is_ipv6(std::string_view input) {
    if (input.size() < 2) {
        return false;
    }
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

namespace {

// Base address text is literal, so in a pattern its special characters need a backslash: a base
// path "/a+b" becomes "/a\+b". Without it the '+' would be read as a modifier.
std::string process_base_string(std::string_view input, InitType type) {
    return type == InitType::kPattern ? escape_pattern_string(input) : std::string(input);
}

// For kUrl the first character alone decides. A pattern may also start with "\/" or "{/", which
// still denote a leading slash.
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty()) {
        return false;
    }
    if (input[0] == '/') {
        return true;
    }
    if (type == InitType::kUrl || input.size() < 2) {
        return false;
    }
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

using Result = std::expected<std::string, std::string>;

}  // namespace

// Stops at the first component that cannot be canonicalised and returns a message naming it and
// its value.
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        bool empty_defaults) {
    UrlPatternInit result;
    // Must come before the other steps, which overwrite these defaults; a component that no later
    // step touches keeps the empty string.
    if (empty_defaults) {
        result.protocol = result.username = result.password = result.hostname = result.port =
            result.pathname = result.search = result.hash = std::string();
    }
    std::optional<Url> base;
    if (init.base_url) {
        auto parsed = parse_url(*init.base_url);
        if (!parsed) {
            return std::unexpected("invalid base address \"" + *init.base_url + "\"");
        }
        base = std::move(*parsed);
        const bool has_protocol = init.protocol.has_value();
        const bool has_hostname = init.hostname.has_value();
        const bool has_port = init.port.has_value();
        const bool has_pathname = init.pathname.has_value();
        const bool has_search = init.search.has_value();
        // A component is inherited when neither it nor a more significant one was given. With a
        // base of path "/x" and query "q=1" and an explicit pathname "/y", the protocol, hostname
        // and port are inherited, but the search and hash are not.
        if (!has_protocol) {
            result.protocol = process_base_string(base->scheme(), type);
        }
        // Credentials are inherited for kUrl alone, so a pattern does not silently demand the base
        // address's username or password.
        if (type != InitType::kPattern && !has_protocol && !has_hostname && !has_port &&
            !init.username) {
            result.username = process_base_string(base->username(), type);
        }
        if (type != InitType::kPattern && !has_protocol && !has_hostname && !has_port &&
            !init.username && !init.password) {
            result.password = process_base_string(base->password(), type);
        }
        if (!has_protocol && !has_hostname) {
            result.hostname = process_base_string(base->host_text(), type);
        }
        if (!has_protocol && !has_hostname && !has_port) {
            result.port = base->port_text();
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname) {
            result.pathname = process_base_string(base->path(), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search) {
            // A base without a query yields the empty string, not an unset component, so a pattern
            // built from it requires an empty search.
            result.search = process_base_string(base->query().value_or(""), type);
        }
        if (!has_protocol && !has_hostname && !has_port && !has_pathname && !has_search &&
            !init.hash) {
            result.hash = process_base_string(base->fragment().value_or(""), type);
        }
    }
    // On failure the slot keeps its old value and the callback's message is dropped; the callers
    // below word their own.
    const auto assign = [](std::optional<std::string>& slot, Result value) -> bool {
        if (!value) {
            return false;
        }
        slot = std::move(*value);
        return true;
    };
    const bool pattern = type == InitType::kPattern;
    if (init.protocol) {
        std::string_view value = *init.protocol;
        // One trailing ':' is tolerated, so "https:" and "https" mean the same.
        if (value.ends_with(':')) {
            value.remove_suffix(1);
        }
        if (!assign(result.protocol,
                    pattern ? Result(std::string(value)) : canonicalize_protocol(value))) {
            return std::unexpected(refuse("protocol", value));
        }
    }
    if (init.username &&
        !assign(result.username,
                pattern ? Result(*init.username) : canonicalize_username(*init.username))) {
        return std::unexpected(refuse("username", *init.username));
    }
    if (init.password &&
        !assign(result.password,
                pattern ? Result(*init.password) : canonicalize_password(*init.password))) {
        return std::unexpected(refuse("password", *init.password));
    }
    if (init.hostname &&
        !assign(result.hostname,
                pattern ? Result(*init.hostname) : canonicalize_hostname(*init.hostname))) {
        return std::unexpected(refuse("hostname", *init.hostname));
    }
    // Read after the protocol step, so it holds the explicit value or else the inherited one, and
    // is empty when there is neither.
    const std::string protocol = result.protocol.value_or("");
    if (init.port && !assign(result.port, pattern ? Result(*init.port)
                                                  : canonicalize_port(*init.port, &protocol))) {
        return std::unexpected(refuse("port", *init.port));
    }
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // A relative pathname replaces what follows the last '/' of the base path: "c" against
        // "/a/b" gives "/a/" + "c", that is "/a/c". Escaping leaves '/' alone, so the search works
        // on an escaped base path too. An opaque base path has no segments to resolve against.
        if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = process_base_string(base->path(), type);
            const std::size_t slash = base_path.rfind('/');
            if (slash != std::string::npos) {
                pathname = base_path.substr(0, slash + 1) + pathname;
            }
        }
        Result processed = std::string(pathname);
        if (!pattern) {
            // An unknown protocol is treated like a special one, so the path is parsed as a list
            // of segments.
            processed = (is_special_scheme(protocol) || protocol.empty())
                            ? canonicalize_pathname(pathname)
                            : canonicalize_opaque_pathname(pathname);
        }
        if (!assign(result.pathname, std::move(processed))) {
            return std::unexpected(refuse("pathname", pathname));
        }
    }
    if (init.search) {
        std::string_view value = *init.search;
        if (value.starts_with('?')) {
            value.remove_prefix(1);
        }
        if (!assign(result.search,
                    pattern ? Result(std::string(value)) : canonicalize_search(value))) {
            return std::unexpected(refuse("search", value));
        }
    }
    if (init.hash) {
        std::string_view value = *init.hash;
        if (value.starts_with('#')) {
            value.remove_prefix(1);
        }
        if (!assign(result.hash, pattern ? Result(std::string(value)) : canonicalize_hash(value))) {
            return std::unexpected(refuse("hash", value));
        }
    }
    return result;
}

}  // namespace kelvo::url::detail
