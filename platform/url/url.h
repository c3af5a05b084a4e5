#pragma once

// A parsed address, built by the URL Standard's basic URL parser (the same rules a browser engine
// applies), and its serialisation.
//
// `parse_url` takes UTF-8 text. Ill-formed UTF-8 is read as the standard's UTF-8 decoder reads it:
// each ill-formed sequence becomes U+FFFD. A `Url` is an immutable value: every component is
// stored in its canonical, serialised form, so the accessors are cheap and never fail. All
// functions here are pure and safe to call from any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::url {

// Why an address did not parse. The message is short English text for logs and error replies,
// e.g. "invalid host" or "relative address without a base".
struct UrlError {
    std::string message;
};

// The kind of host an address carries. `kEmpty` is the empty host of "file:///x" (a host that is
// present but has no text); `kNone` is no host at all ("mailto:a@b", "a:/path").
enum class HostKind : std::uint8_t { kNone, kEmpty, kDomain, kIpv4, kIpv6, kOpaque };

struct Url {
public:
    // The scheme in lower case, without the colon: "https".
    const std::string& scheme() const { return m_scheme; }
    // User name and password as they are serialised (percent-encoded); empty when absent.
    const std::string& username() const { return m_username; }
    const std::string& password() const { return m_password; }

    // True when the address has a host, the empty host of "file:///" included.
    bool has_host() const { return m_host_kind != HostKind::kNone; }
    HostKind host_kind() const { return m_host_kind; }
    // The serialised host: an ASCII domain in lower case (after IDNA), an IPv4 address in dotted
    // decimal, an IPv6 address in its compressed form inside brackets, or an opaque host as
    // written (percent-encoded). Empty when there is no host or the host is empty.
    const std::string& host_text() const { return m_host; }

    // The port when the address names one that is not the scheme's default; nothing otherwise
    // (the parser drops a default port: "https://a:443/" has no port).
    std::optional<std::uint16_t> port() const { return m_port; }

    // The serialised path: "/a/b" for a hierarchical path ("" when the path list is empty), or
    // the opaque path of "mailto:x" / "data:text/plain,x" as written.
    const std::string& path() const { return m_path; }
    bool has_opaque_path() const { return m_opaque_path; }

    // Query and fragment without the leading '?' / '#'. Nothing when absent; an empty value
    // when the address ends in a bare '?' or '#'.
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    // The whole address, serialised.
    const std::string& href() const { return m_href; }
    // The serialised origin: "https://app.kelvo.io" (with ":port" when one is set) for the
    // special schemes other than file, the origin of the inner address for "blob:" addresses
    // whose inner address is http(s), and "null" for every opaque origin.
    std::string origin() const;

    // True for the special schemes: ftp, file, http, https, ws and wss.
    bool is_special() const { return m_special; }

    // The getters of the standard's URL object, with its punctuation, for comparisons with
    // browser behaviour: "https:", "host:8080" / "host", "host", "8080" / "", "/path",
    // "?query" (empty for an absent or empty query), "#frag" (likewise).
    std::string protocol() const;
    std::string host() const;
    const std::string& hostname() const { return m_host; }
    std::string port_text() const;
    const std::string& pathname() const { return m_path; }
    std::string search() const;
    std::string hash() const;

    friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

private:
    friend class UrlParser;

    std::string m_scheme;
    std::string m_username;
    std::string m_password;
    std::string m_host;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
    std::string m_href;
    std::optional<std::uint16_t> m_port;
    HostKind m_host_kind = HostKind::kNone;
    bool m_opaque_path = false;
    bool m_special = false;
};

// Parses `input` as an address, resolved against `base` when it is relative. Fails when the text
// is not an address by the standard's rules, or is relative and no usable base was given.
std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base = nullptr);

// The host as the parser wrote it (`Url::host_text`), for host comparisons.
std::string url_host_text(const Url& url);

// True when both addresses have a host and the serialised hosts are identical, byte for byte.
// Ports are not compared.
bool same_host(const Url& a, const Url& b);

// The standard's "domain to ASCII" with the browser's (non-strict) settings: UTS 46 processing,
// no hyphen or DNS length checks, Bidi and joiner checks on. Answers the lower-case ASCII form,
// or an error when the domain is invalid. Does not apply the host parser's further checks
// (forbidden code points, IPv4 forms).
std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain);

}  // namespace kelvo::url
