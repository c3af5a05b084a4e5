/*
 * Turns address text into a Url with a state machine over bytes, and edits single components of an
 * existing Url. parse() strips and repairs the text, runs a Machine on a fresh Url and builds
 * m_href last; parse_with_override() starts the machine in a chosen state on an existing Url, so
 * that one component is parsed by the same rules. The states write straight into the Url and
 * gather unfinished text in m_buffer. Whatever changes a component has to end in reserialize(),
 * because href() and equality read m_href alone.
 */
#include "platform/url/url_parser.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/url/host.h"
#include "platform/url/percent_encode.h"

namespace kelvo::url {
namespace {

using detail::ascii_lower;
using detail::EncodeSet;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;
using detail::percent_encode_append;
using detail::percent_encode_byte;

// Lies outside 0 to 255, so it cannot be mistaken for a byte that at() answers.
constexpr int kEof = -1;

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Stored paths are tested with this stricter form, since the path state has already turned a
// leading "C|" into "C:".
bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// The drive letter must be a whole segment: "C:/x" and "C|" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) {
        return false;
    }
    if (s.size() == 2) {
        return true;
    }
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Encoded dots count as dots, in either case, so "%2E" cannot slip through as an ordinary segment
// name.
bool is_single_dot_segment(std::string_view s) {
    return s == "." || iequals_ascii(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
    return s == ".." || iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.") ||
           iequals_ascii(s, "%2e%2e");
}

using StopSet = std::array<bool, 256>;

constexpr StopSet stops(std::string_view chars) {
    StopSet set{};
    for (char c : chars) {
        // The cast keeps bytes from 0x80 up inside the table where char is signed.
        set[static_cast<unsigned char>(c)] = true;
    }
    return set;
}

// The bytes that end a run in each state, for special and other schemes.
constexpr StopSet kAuthorityStops = stops("@/?#");
// Special schemes treat '\' like '/', so their sets stop at it as well.
constexpr StopSet kSpecialAuthorityStops = stops("@/?#\\");
// Brackets stop a run so that the host state sees each one and can keep m_inside_brackets right.
constexpr StopSet kHostStops = stops(":/?#[]");
constexpr StopSet kSpecialHostStops = stops(":/?#[]\\");
constexpr StopSet kPathStops = stops("/?#");
constexpr StopSet kSpecialPathStops = stops("/?#\\");
// Under an override '?' and '#' are path text and get encoded, so they do not stop a run.
constexpr StopSet kOverridePathStops = stops("/");
constexpr StopSet kSpecialOverridePathStops = stops("/\\");
// A space stops a run because its encoding depends on the byte after it.
constexpr StopSet kOpaquePathStops = stops("?# ");
constexpr StopSet kQueryStops = stops("#");
constexpr StopSet kNoStops = stops("");

bool includes_credentials(const Url& url) {
    return !url.username().empty() || !url.password().empty();
}

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    return scheme == "https" || scheme == "http" || scheme == "file" || scheme == "wss" ||
           scheme == "ws" || scheme == "ftp";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "https" || scheme == "wss") {
        return 443;
    }
    if (scheme == "http" || scheme == "ws") {
        return 80;
    }
    if (scheme == "ftp") {
        return 21;
    }
    return std::nullopt;
}

// One run of the state machine over one input. Positions are byte offsets into valid UTF-8;
// every decision the parser makes is on ASCII bytes, and the bytes of a multi-byte character
// are always copied or percent-encoded together, so working on bytes gives the same result as
// working on code points.
class UrlParser::Machine {
public:
    // Keeps a view of the input, a pointer to the base and a reference to the result; the three
    // must outlive the machine.
    Machine(std::string_view input, const Url* base, Url& url,
            std::optional<ParseState> state_override)
        : m_in(input),
          m_base(base),
          m_url(url),
          m_override(state_override),
          m_state(state_override.value_or(ParseState::kSchemeStart)) {}

    // Answers nullptr on success, or the reason for the failure.
    const char* run();

private:
    // Answers kEof for a position outside the input, so callers can look ahead at p + 1 without a
    // check.
    int at(std::ptrdiff_t i) const {
        return (i >= 0 && static_cast<std::size_t>(i) < m_in.size())
                   ? static_cast<unsigned char>(m_in[static_cast<std::size_t>(i)])
                   : kEof;
    }
    std::string_view rest_from(std::ptrdiff_t i) const {
        return static_cast<std::size_t>(i) < m_in.size() ? m_in.substr(static_cast<std::size_t>(i))
                                                         : std::string_view();
    }
    bool special() const { return m_url.m_special; }

    // Where the run of bytes that begins with the current one at `p` ends, when the current
    // state only copies or encodes them: at the next byte in `stops`, or at the end of the
    // input. Handling such a run at once instead of byte by byte keeps the parser fast.
    std::ptrdiff_t run_end(std::ptrdiff_t p, const StopSet& stops) const {
        // The current byte is taken even when it is in `stops`. The host state relies on this for
        // "[::1]", where a ':' inside the brackets is a stop byte but still host text.
        auto i = static_cast<std::size_t>(p) + 1;
        while (i < m_in.size() && !stops[static_cast<unsigned char>(m_in[i])]) {
            ++i;
        }
        return static_cast<std::ptrdiff_t>(i);
    }
    std::string_view slice(std::ptrdiff_t from, std::ptrdiff_t to) const {
        return m_in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    }

    // Scheme and special flag have to change together, since special() steers most later states.
    void set_scheme(std::string_view scheme) {
        m_url.m_scheme.assign(scheme);
        m_url.m_special = is_special_scheme(scheme);
    }
    void set_host(detail::ParsedHost host) {
        m_url.m_host_kind = host.kind;
        m_url.m_host = std::move(host.text);
    }
    // An empty host is still a host: it makes the serialised address contain "//".
    void set_empty_host() {
        m_url.m_host_kind = HostKind::kEmpty;
        m_url.m_host.clear();
    }
    void copy_host_from_base() {
        m_url.m_host_kind = m_base->m_host_kind;
        m_url.m_host = m_base->m_host;
    }
    void copy_authority_from_base() {
        m_url.m_username = m_base->m_username;
        m_url.m_password = m_base->m_password;
        copy_host_from_base();
        m_url.m_port = m_base->m_port;
    }
    // Begins the query on '?' and the fragment on '#'; answers whether `c` was one of them.
    bool begin_query_or_fragment(int c) {
        if (c == '?') {
            // Starts from an empty query, which also drops one copied from the base; a bare '?'
            // thus leaves a query that is present but empty.
            m_url.m_query.emplace();
            m_state = ParseState::kQuery;
            return true;
        }
        if (c == '#') {
            // The query is left alone, so "#x" resolved against a base keeps the base's query.
            m_url.m_fragment.emplace();
            m_state = ParseState::kFragment;
            return true;
        }
        return false;
    }
    void copy_path_from_base() {
        m_url.m_path = m_base->m_path;
        m_url.m_opaque_path = m_base->m_opaque_path;
    }

    // The path is kept serialised: each segment is preceded by '/', and segments never contain
    // '/', so the segment list can be read back from the text.
    std::size_t path_size() const {
        // Each segment brings one '/', so counting slashes counts segments: "/a/b" has 2 and ""
        // has 0.
        std::size_t n = 0;
        for (char c : m_url.m_path) {
            n += (c == '/');
        }
        return n;
    }
    // Answers "C:" for "/C:/x". The view points into `path` and dies with the next change to it.
    static std::string_view first_segment(const std::string& path) {
        if (path.empty()) {
            return {};
        }
        const std::size_t end = path.find('/', 1);
        return std::string_view(path).substr(
            1, end == std::string::npos ? std::string::npos : end - 1);
    }
    // An empty segment adds a lone '/', which is how a path comes to end in a slash.
    void append_segment(std::string_view segment) {
        m_url.m_path.push_back('/');
        m_url.m_path.append(segment);
    }
    // Drops the last segment, "/a/b" to "/a", and leaves an empty path as it is. In a file address
    // a lone drive letter stays, so ".." cannot climb above "/C:".
    void shorten_path() {
        if (m_url.m_scheme == "file" && path_size() == 1 &&
            is_normalized_windows_drive_letter(first_segment(m_url.m_path))) {
            return;
        }
        const std::size_t slash = m_url.m_path.rfind('/');
        if (slash != std::string::npos) {
            m_url.m_path.erase(slash);
        }
    }

    std::string_view m_in;
    const Url* m_base;
    // Written while the machine runs, so after a failure it may hold some of the new components.
    Url& m_url;
    std::optional<ParseState> m_override;
    ParseState m_state;
    // Text of the component being read that has not been assigned yet.
    std::string m_buffer;
    // Tells that credentials were read, so an empty host after them is an error, and a further '@'
    // belongs to the credentials.
    bool m_at_sign_seen = false;
    // While set, a ':' is part of an IPv6 address and does not begin the port.
    bool m_inside_brackets = false;
    // Set at the first ':' of the credentials; later colons are part of the password.
    bool m_password_token_seen = false;
};

const char* UrlParser::Machine::run() {
    const auto n = static_cast<std::ptrdiff_t>(m_in.size());
    // Runs up to and including p == n, where the states see kEof and finish their component. A
    // state that does --p before the loop's ++p hands the same byte to the next state; p is signed
    // because this can take it to -1.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        switch (m_state) {
            case ParseState::kSchemeStart:
                if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
                    m_buffer.push_back(ascii_lower(static_cast<char>(c)));
                    m_state = ParseState::kScheme;
                } else if (!m_override) {
                    m_state = ParseState::kNoScheme;
                    --p;
                } else {
                    return "invalid scheme";
                }
                break;

            case ParseState::kScheme:
                if (c != kEof &&
                    (is_ascii_alpha(static_cast<char>(c)) || is_ascii_digit(static_cast<char>(c)) ||
                     c == '+' || c == '-' || c == '.')) {
                    m_buffer.push_back(ascii_lower(static_cast<char>(c)));
                } else if (c == ':') {
                    if (m_override) {
                        // The three checks below refuse a scheme change by returning success with
                        // the address unchanged.
                        const bool buffer_special = is_special_scheme(m_buffer);
                        // A scheme cannot change between special and other: "https" to "foo" is
                        // ignored.
                        if (special() != buffer_special) {
                            return nullptr;
                        }
                        // A file address has no credentials or port, so an address that carries
                        // either cannot become one.
                        if ((includes_credentials(m_url) || m_url.m_port) && m_buffer == "file") {
                            return nullptr;
                        }
                        // The other special schemes need a host, which this address could not give
                        // them.
                        if (m_url.m_scheme == "file" && m_url.m_host_kind == HostKind::kEmpty) {
                            return nullptr;
                        }
                    }
                    set_scheme(m_buffer);
                    if (m_override) {
                        if (m_url.m_port && m_url.m_port == default_port(m_url.m_scheme)) {
                            m_url.m_port.reset();
                        }
                        return nullptr;
                    }
                    m_buffer.clear();
                    if (m_url.m_scheme == "file") {
                        m_state = ParseState::kFile;
                    } else if (special() && m_base != nullptr &&
                               m_base->m_scheme == m_url.m_scheme) {
                        m_state = ParseState::kSpecialRelativeOrAuthority;
                    } else if (special()) {
                        m_state = ParseState::kSpecialAuthoritySlashes;
                    } else if (at(p + 1) == '/') {
                        m_state = ParseState::kPathOrAuthority;
                        // Steps over the first '/', so the next state decides by the second one.
                        ++p;
                    } else {
                        // No slash after a scheme that is not special means an opaque path, as in
                        // "mailto:x".
                        m_url.m_path.clear();
                        m_url.m_opaque_path = true;
                        m_state = ParseState::kOpaquePath;
                    }
                } else if (!m_override) {
                    m_buffer.clear();
                    m_state = ParseState::kNoScheme;
                    // What looked like a scheme was not one, as in "img/a.png", where '/' comes
                    // before any ':'. The loop's ++p restarts the input at 0.
                    p = -1;
                } else {
                    return "invalid scheme";
                }
                break;

            case ParseState::kNoScheme:
                // A base with an opaque path has no segments to resolve against, so it accepts
                // nothing but a fragment.
                if (m_base == nullptr || (m_base->m_opaque_path && c != '#')) {
                    return "relative address without a base";
                }
                if (m_base->m_opaque_path && c == '#') {
                    set_scheme(m_base->m_scheme);
                    copy_path_from_base();
                    m_url.m_query = m_base->m_query;
                    m_url.m_fragment.emplace();
                    m_state = ParseState::kFragment;
                } else if (m_base->m_scheme != "file") {
                    m_state = ParseState::kRelative;
                    --p;
                } else {
                    m_state = ParseState::kFile;
                    --p;
                }
                break;

            case ParseState::kSpecialRelativeOrAuthority:
                if (c == '/' && at(p + 1) == '/') {
                    m_state = ParseState::kSpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    m_state = ParseState::kRelative;
                    --p;
                }
                break;

            case ParseState::kPathOrAuthority:
                if (c == '/') {
                    m_state = ParseState::kAuthority;
                } else {
                    m_state = ParseState::kPath;
                    --p;
                }
                break;

            case ParseState::kRelative:
                // Has to come first, because special() on the next line must already speak for the
                // base's scheme.
                set_scheme(m_base->m_scheme);
                if (c == '/' || (special() && c == '\\')) {
                    m_state = ParseState::kRelativeSlash;
                } else {
                    copy_authority_from_base();
                    copy_path_from_base();
                    m_url.m_query = m_base->m_query;
                    // Empty input, "?q" and "#f" keep the base's whole path. Other input replaces
                    // its last segment: "c" against "/a/b" shortens the path to "/a" and ends as
                    // "/a/c".
                    if (!begin_query_or_fragment(c) && c != kEof) {
                        m_url.m_query.reset();
                        shorten_path();
                        m_state = ParseState::kPath;
                        --p;
                    }
                }
                break;

            case ParseState::kRelativeSlash:
                // Two slashes start a new authority, so just the scheme comes from the base.
                if (special() && (c == '/' || c == '\\')) {
                    m_state = ParseState::kSpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    m_state = ParseState::kAuthority;
                } else {
                    // A single slash keeps the base's authority but not its path, which is why the
                    // path is not copied.
                    copy_authority_from_base();
                    m_state = ParseState::kPath;
                    --p;
                }
                break;

            case ParseState::kSpecialAuthoritySlashes:
                m_state = ParseState::kSpecialAuthorityIgnoreSlashes;
                if (c == '/' && at(p + 1) == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case ParseState::kSpecialAuthorityIgnoreSlashes:
                // The end of the input leaves this state too; the host state then reports the
                // missing host.
                if (c != '/' && c != '\\') {
                    m_state = ParseState::kAuthority;
                    --p;
                }
                break;

            case ParseState::kAuthority:
                if (c == '@') {
                    if (m_at_sign_seen) {
                        // An '@' that was taken for the end of the credentials turns out to be
                        // part of them: "a@b@host" gives the user name "a%40b". The '%' is not in
                        // the userinfo set, so it is not encoded again.
                        m_buffer.insert(0, "%40");
                    }
                    m_at_sign_seen = true;
                    for (char b : m_buffer) {
                        // Only the first ':' separates: "u:p:q@" gives the user name "u" and the
                        // password "p%3Aq".
                        if (b == ':' && !m_password_token_seen) {
                            m_password_token_seen = true;
                            continue;
                        }
                        percent_encode_byte(
                            m_password_token_seen ? m_url.m_password : m_url.m_username,
                            static_cast<unsigned char>(b), EncodeSet::kUserinfo);
                    }
                    m_buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (special() && c == '\\')) {
                    if (m_at_sign_seen && m_buffer.empty()) {
                        return "credentials without a host";
                    }
                    p -= static_cast<std::ptrdiff_t>(m_buffer.size()) + 1;
                    m_buffer.clear();
                    m_state = ParseState::kHost;
                } else {
                    const std::ptrdiff_t end =
                        run_end(p, special() ? kSpecialAuthorityStops : kAuthorityStops);
                    m_buffer.append(slice(p, end));
                    p = end - 1;
                }
                break;

            case ParseState::kHost:
            case ParseState::kHostname:
                // File addresses have host rules of their own, so the byte is read again by the
                // file host state.
                if (m_override && m_url.m_scheme == "file") {
                    --p;
                    m_state = ParseState::kFileHost;
                } else if (c == ':' && !m_inside_brackets) {
                    if (m_buffer.empty()) {
                        return "missing host";
                    }
                    // A host override may go on to a port; a host name override may not.
                    if (m_override == ParseState::kHostname) {
                        return "port in a host name";
                    }
                    auto host = detail::parse_host(m_buffer, !special());
                    if (!host) {
                        return "invalid host";
                    }
                    set_host(std::move(*host));
                    m_buffer.clear();
                    m_state = ParseState::kPort;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (special() && c == '\\')) {
                    // The byte that ended the host is left for the path start state.
                    --p;
                    if (special() && m_buffer.empty()) {
                        return "missing host";
                    }
                    // Credentials or a port cannot stand without a host, so emptying the host is
                    // ignored and the address stays as it was.
                    if (m_override && m_buffer.empty() &&
                        (includes_credentials(m_url) || m_url.m_port)) {
                        return nullptr;
                    }
                    auto host = detail::parse_host(m_buffer, !special());
                    if (!host) {
                        return "invalid host";
                    }
                    set_host(std::move(*host));
                    m_buffer.clear();
                    m_state = ParseState::kPathStart;
                    if (m_override) {
                        return nullptr;
                    }
                } else if (c == '[' || c == ']') {
                    m_inside_brackets = (c == '[');
                    m_buffer.push_back(static_cast<char>(c));
                } else {
                    const std::ptrdiff_t end =
                        run_end(p, special() ? kSpecialHostStops : kHostStops);
                    m_buffer.append(slice(p, end));
                    p = end - 1;
                }
                break;

            case ParseState::kPort:
                if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
                    m_buffer.push_back(static_cast<char>(c));
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (special() && c == '\\') || m_override) {
                    if (!m_buffer.empty()) {
                        std::uint32_t port = 0;
                        for (char d : m_buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Testing after each digit keeps the value at 655359 or less, so it
                            // cannot overflow however long the text is; leading zeros do no harm.
                            if (port > 65535) {
                                return "port out of range";
                            }
                        }
                        if (default_port(m_url.m_scheme) == port) {
                            m_url.m_port.reset();
                        } else {
                            m_url.m_port = static_cast<std::uint16_t>(port);
                        }
                        m_buffer.clear();
                        // Under an override the first byte that is no digit ends the port and the
                        // rest is ignored: "8080abc" sets 8080.
                        if (m_override) {
                            return nullptr;
                        }
                    }
                    if (m_override) {
                        return "invalid port";
                    }
                    m_state = ParseState::kPathStart;
                    --p;
                } else {
                    return "invalid port";
                }
                break;

            case ParseState::kFile:
                set_scheme("file");
                // Gives the address a host even when none is written, so "file:x" serialises with
                // "//".
                set_empty_host();
                if (c == '/' || c == '\\') {
                    m_state = ParseState::kFileSlash;
                } else if (m_base != nullptr && m_base->m_scheme == "file") {
                    copy_host_from_base();
                    copy_path_from_base();
                    m_url.m_query = m_base->m_query;
                    if (!begin_query_or_fragment(c) && c != kEof) {
                        m_url.m_query.reset();
                        // A drive letter in the input replaces the base's path outright; anything
                        // else replaces its last segment.
                        if (!starts_with_windows_drive_letter(rest_from(p))) {
                            shorten_path();
                        } else {
                            m_url.m_path.clear();
                        }
                        m_state = ParseState::kPath;
                        --p;
                    }
                } else {
                    m_state = ParseState::kPath;
                    --p;
                }
                break;

            case ParseState::kFileSlash:
                if (c == '/' || c == '\\') {
                    m_state = ParseState::kFileHost;
                } else {
                    if (m_base != nullptr && m_base->m_scheme == "file") {
                        copy_host_from_base();
                        const std::string_view base_first = first_segment(m_base->m_path);
                        if (!starts_with_windows_drive_letter(rest_from(p)) &&
                            is_normalized_windows_drive_letter(base_first)) {
                            append_segment(base_first);
                        }
                    }
                    m_state = ParseState::kPath;
                    --p;
                }
                break;

            case ParseState::kFileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (!m_override && is_windows_drive_letter(m_buffer)) {
                        // The drive letter quirk: the buffer is kept and becomes the first
                        // path segment.
                        m_state = ParseState::kPath;
                    } else if (m_buffer.empty()) {
                        set_empty_host();
                        if (m_override) {
                            return nullptr;
                        }
                        m_state = ParseState::kPathStart;
                    } else {
                        auto host = detail::parse_host(m_buffer, !special());
                        if (!host) {
                            return "invalid host";
                        }
                        if (host->text == "localhost") {
                            host->kind = HostKind::kEmpty;
                            host->text.clear();
                        }
                        set_host(std::move(*host));
                        if (m_override) {
                            return nullptr;
                        }
                        m_buffer.clear();
                        m_state = ParseState::kPathStart;
                    }
                } else {
                    m_buffer.push_back(static_cast<char>(c));
                }
                break;

            case ParseState::kPathStart:
                if (special()) {
                    m_state = ParseState::kPath;
                    if (c != '/' && c != '\\') {
                        --p;
                    }
                } else if (!m_override && begin_query_or_fragment(c)) {
                    // The query or fragment has begun.
                } else if (c != kEof) {
                    m_state = ParseState::kPath;
                    if (c != '/') {
                        --p;
                    }
                } else if (m_override && m_url.m_host_kind == HostKind::kNone) {
                    // Without a host an empty path would serialise as "foo:", which reads back as
                    // an opaque path; one empty segment makes it "foo:/".
                    append_segment({});
                }
                break;

            case ParseState::kPath: {
                const bool slash = c == '/' || (special() && c == '\\');
                if (c == kEof || slash || (!m_override && (c == '?' || c == '#'))) {
                    if (is_double_dot_segment(m_buffer)) {
                        // A ".." that ends the path leaves a trailing slash: "/a/b/.." is
                        // shortened to "/a" and ends as "/a/". When a slash follows, the next
                        // segment brings its own.
                        shorten_path();
                        if (!slash) {
                            append_segment({});
                        }
                    } else if (is_single_dot_segment(m_buffer)) {
                        if (!slash) {
                            append_segment({});
                        }
                    } else {
                        // Applies to the first segment alone: "C|" is stored as "C:", the form
                        // that shorten_path() recognises.
                        if (m_url.m_scheme == "file" && m_url.m_path.empty() &&
                            is_windows_drive_letter(m_buffer)) {
                            m_buffer[1] = ':';
                        }
                        append_segment(m_buffer);
                    }
                    m_buffer.clear();
                    // Under an override this does nothing, since '?' and '#' do not reach this
                    // branch then.
                    begin_query_or_fragment(c);
                } else {
                    const StopSet& path_stops =
                        m_override ? (special() ? kSpecialOverridePathStops : kOverridePathStops)
                                   : (special() ? kSpecialPathStops : kPathStops);
                    const std::ptrdiff_t end = run_end(p, path_stops);
                    // The buffer holds encoded text. '%' is not in the path set, so "%2e" stays as
                    // written and is still found by the dot segment tests.
                    percent_encode_append(m_buffer, slice(p, end), EncodeSet::kPath);
                    p = end - 1;
                }
                break;
            }

            case ParseState::kOpaquePath:
                if (begin_query_or_fragment(c)) {
                    break;
                }
                if (c == ' ') {
                    // A space just before the query or fragment is encoded: kept as it is, it
                    // would end the path once those are dropped, and the parser strips a
                    // trailing space, so the path would not read back.
                    const int next = at(p + 1);
                    // Of several spaces the last one alone is encoded: "x  ?q" gives "x %20?q".
                    m_url.m_path += (next == '?' || next == '#') ? "%20" : " ";
                } else if (c != kEof) {
                    const std::ptrdiff_t end = run_end(p, kOpaquePathStops);
                    percent_encode_append(m_url.m_path, slice(p, end), EncodeSet::kC0Control);
                    p = end - 1;
                }
                break;

            case ParseState::kQuery:
                if ((!m_override && c == '#') || c == kEof) {
                    // An override can start here on an address that has no query yet.
                    if (!m_url.m_query) {
                        m_url.m_query.emplace();
                    }
                    // Encodes the whole query at once and appends it, so a caller that replaces a
                    // query under an override has to empty the old one first. Special schemes
                    // encode the apostrophe too.
                    percent_encode_append(*m_url.m_query, m_buffer,
                                          special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
                    m_buffer.clear();
                    if (c == '#') {
                        m_url.m_fragment.emplace();
                        m_state = ParseState::kFragment;
                    }
                } else {
                    const std::ptrdiff_t end = run_end(p, m_override ? kNoStops : kQueryStops);
                    m_buffer.append(slice(p, end));
                    p = end - 1;
                }
                break;

            case ParseState::kFragment:
                if (c != kEof) {
                    if (!m_url.m_fragment) {
                        m_url.m_fragment.emplace();
                    }
                    // Nothing ends a fragment, so the rest of the input is taken in one go,
                    // further '#' characters included. It is appended to a fragment that is
                    // already there.
                    percent_encode_append(*m_url.m_fragment, slice(p, n), EncodeSet::kFragment);
                    // Leaves the next step at n, where the loop ends.
                    p = n - 1;
                }
                break;
        }
        // Tested after the state has run: a state that stepped back from the end makes p smaller
        // than n, so the state it chose still gets to see kEof.
        if (p >= n) {
            return nullptr;
        }
    }
}

namespace {

bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Strips what the parser ignores (surrounding C0 controls and spaces when `trim`, tabs and
// newlines everywhere) and repairs ill-formed UTF-8. Copies only when something changes.
std::string_view prepare_input(std::string_view input, bool trim, std::string& scratch,
                               std::string& scratch2) {
    // Most addresses are printable ASCII throughout, with nothing to strip or repair.
    bool plain = true;
    for (char c : input) {
        const auto u = static_cast<unsigned char>(c);
        // A space anywhere fails this test, so such text takes the longer way even when nothing
        // ends up being changed.
        plain = plain && u > 0x20 && u < 0x80;
    }
    if (plain) {
        return input;
    }
    if (trim) {
        while (!input.empty() && is_c0_or_space(input.front())) {
            input.remove_prefix(1);
        }
        while (!input.empty() && is_c0_or_space(input.back())) {
            input.remove_suffix(1);
        }
    }
    bool has_tab_or_newline = false;
    for (char c : input) {
        has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
    }
    if (has_tab_or_newline) {
        scratch.clear();
        scratch.reserve(input.size());
        for (char c : input) {
            if (!is_tab_or_newline(c)) {
                scratch.push_back(c);
            }
        }
        // `input` now views `scratch`, so the repair below needs a second string: writing into the
        // first would overwrite what it reads.
        input = scratch;
    }
    return detail::repair_utf8(input, scratch2);
}

}  // namespace

std::expected<Url, UrlError> UrlParser::parse(std::string_view input, const Url* base) {
    // The prepared text may view either string, so both have to live until the machine is done.
    std::string scratch;
    std::string scratch2;
    const std::string_view prepared = prepare_input(input, true, scratch, scratch2);
    Url url;
    Machine machine(prepared, base, url, std::nullopt);
    // On failure the partly filled address is dropped and just the reason is passed on.
    if (const char* failure = machine.run()) {
        return std::unexpected(UrlError{failure});
    }
    reserialize(url);
    return url;
}

bool UrlParser::parse_with_override(std::string_view input, Url& url, ParseState state_override) {
    std::string scratch;
    std::string scratch2;
    // Surrounding spaces are part of the value here and stay; tabs and newlines are still removed.
    const std::string_view prepared = prepare_input(input, false, scratch, scratch2);
    // There is no base, so the states that read it unchecked, such as kRelative, cannot be used as
    // the start.
    Machine machine(prepared, nullptr, url, state_override);
    const bool ok = machine.run() == nullptr;
    // Needed on failure as well, because the machine may have changed components before it failed:
    // "b:x" as a host sets the host and then fails at the port.
    reserialize(url);
    return ok;
}

void UrlParser::set_username(Url& url, std::string_view value) {
    url.m_username.clear();
    // No splitting happens here: ':' and '@' are encoded, so "a:b" becomes the user name "a%3Ab"
    // and leaves the password alone.
    percent_encode_append(url.m_username, value, EncodeSet::kUserinfo);
    reserialize(url);
}

void UrlParser::set_password(Url& url, std::string_view value) {
    url.m_password.clear();
    percent_encode_append(url.m_password, value, EncodeSet::kUserinfo);
    reserialize(url);
}

void UrlParser::set_scheme(Url& url, std::string_view scheme) {
    // Stored as given, without a check or lower-casing, while the comparisons with known schemes
    // expect lower case.
    url.m_scheme.assign(scheme);
    url.m_special = is_special_scheme(scheme);
    reserialize(url);
}

void UrlParser::clear_path(Url& url, bool opaque) {
    url.m_path.clear();
    // The flag matters to reserialize(), which adds "/." to hierarchical paths alone.
    url.m_opaque_path = opaque;
    reserialize(url);
}

void UrlParser::set_query(Url& url, std::optional<std::string> query) {
    // Taken as it is, so the caller passes text that is already encoded. Nothing removes the
    // query, while an empty string leaves a bare '?'.
    url.m_query = std::move(query);
    reserialize(url);
}

void UrlParser::set_fragment(Url& url, std::optional<std::string> fragment) {
    // Stored unencoded as given, with the same difference between nothing and an empty string.
    url.m_fragment = std::move(fragment);
    reserialize(url);
}

void UrlParser::reserialize(Url& url) {
    std::string& out = url.m_href;
    out.clear();
    // Just a size hint: the credentials are not counted, and the string grows if they need more.
    out.reserve(url.m_scheme.size() + url.m_host.size() + url.m_path.size() +
                (url.m_query ? url.m_query->size() + 1 : 0) +
                (url.m_fragment ? url.m_fragment->size() + 1 : 0) + 16);
    out += url.m_scheme;
    out.push_back(':');
    if (url.m_host_kind != HostKind::kNone) {
        out += "//";
        if (includes_credentials(url)) {
            out += url.m_username;
            if (!url.m_password.empty()) {
                out.push_back(':');
                out += url.m_password;
            }
            out.push_back('@');
        }
        out += url.m_host;
        if (url.m_port) {
            out.push_back(':');
            out += std::to_string(*url.m_port);
        }
    } else if (!url.m_opaque_path && url.m_path.starts_with("//")) {
        // Without the "/." the path's leading empty segment would read back as a host.
        out += "/.";
    }
    out += url.m_path;
    // Tests for presence, not for text, so a bare '?' survives and the address differs from one
    // without a query.
    if (url.m_query) {
        out.push_back('?');
        out += *url.m_query;
    }
    if (url.m_fragment) {
        out.push_back('#');
        out += *url.m_fragment;
    }
}

}  // namespace kelvo::url
