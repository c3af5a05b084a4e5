#pragma once

// The basic URL parser with its state overrides, which the pattern code uses to canonicalise
// single components the way the URL setters do. Internal to platform_url.

#include <cstdint>
#include <expected>
#include <string_view>

#include "platform/url/url.h"

namespace kelvo::url {

enum class ParseState : std::uint8_t {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kHostname,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
};

class UrlParser {
public:
    static std::expected<Url, UrlError> parse(std::string_view input, const Url* base);

    // Runs the parser on `input` over an existing address, starting in `state_override`, the
    // way the URL setters do. Answers false on failure; `url` may then be partly changed.
    static bool parse_with_override(std::string_view input, Url& url, ParseState state_override);

    // The username and password setters' encoding.
    static void set_username(Url& url, std::string_view value);
    static void set_password(Url& url, std::string_view value);

    // Direct access used to build the dummy addresses of pattern canonicalisation.
    static void set_scheme(Url& url, std::string_view scheme);
    static void clear_path(Url& url, bool opaque);
    static void set_query(Url& url, std::optional<std::string> query);
    static void set_fragment(Url& url, std::optional<std::string> fragment);

    // Rebuilds the serialised address after the components changed.
    static void reserialize(Url& url);

private:
    class Machine;
};

// The default port of a special scheme, or nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace kelvo::url
