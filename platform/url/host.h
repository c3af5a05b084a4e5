#pragma once

// The host parser and serialiser. Internal to platform_url.

#include <expected>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace kelvo::url::detail {

struct ParsedHost {
    HostKind kind = HostKind::kNone;
    // The serialised host, as `Url::host_text` answers it.
    std::string text;
};

// Parses a host as it appears in an address (percent-encoded UTF-8, brackets around IPv6).
// `is_opaque` is true for the hosts of non-special schemes, which are kept as written instead
// of being read as domain names. The empty input is not accepted here; callers decide what an
// empty host means.
std::expected<ParsedHost, UrlError> parse_host(std::string_view input, bool is_opaque);

}  // namespace kelvo::url::detail
