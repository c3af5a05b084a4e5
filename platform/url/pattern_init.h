#pragma once

// Canonicalisation of pattern and input components, and the processing of component-wise
// pattern descriptions (the standard's URLPatternInit). Internal to platform_url.

#include <expected>
#include <string>
#include <string_view>

#include "platform/url/url_pattern.h"

namespace kelvo::url::detail {

// The encoding callbacks: each canonicalises literal text of one component the way the URL
// parser writes that component, or fails when the text cannot be part of it.
std::expected<std::string, std::string> canonicalize_protocol(std::string_view value);
std::expected<std::string, std::string> canonicalize_username(std::string_view value);
std::expected<std::string, std::string> canonicalize_password(std::string_view value);
std::expected<std::string, std::string> canonicalize_hostname(std::string_view value);
std::expected<std::string, std::string> canonicalize_ipv6_hostname(std::string_view value);
std::expected<std::string, std::string> canonicalize_port(std::string_view value,
                                                          const std::string* protocol);
std::expected<std::string, std::string> canonicalize_pathname(std::string_view value);
std::expected<std::string, std::string> canonicalize_opaque_pathname(std::string_view value);
std::expected<std::string, std::string> canonicalize_search(std::string_view value);
std::expected<std::string, std::string> canonicalize_hash(std::string_view value);

enum class InitType { kPattern, kUrl };

// The standard's "process a URLPatternInit": resolves components against the base address and,
// for kUrl, canonicalises them. Components absent from the result stay unset when
// `empty_defaults` is false and are the empty string when it is true.
std::expected<UrlPatternInit, std::string> process_init(const UrlPatternInit& init, InitType type,
                                                        bool empty_defaults);

// Parses a constructor string ("https://*.kelvo.io/app/*") into its components.
std::expected<UrlPatternInit, std::string> parse_constructor_string(std::string_view input);

// True for "[...]" hostname patterns, which are canonicalised as IPv6 addresses.
bool hostname_pattern_is_ipv6(std::string_view input);

}  // namespace kelvo::url::detail
