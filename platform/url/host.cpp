#include "platform/url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/url/percent_encode.h"

namespace kelvo::url {
namespace {

using detail::ascii_lower;
using detail::is_ascii_digit;
using detail::is_ascii_hex;
using detail::ParsedHost;

UrlError error(const char* message) {
    return UrlError{message};
}

// ---- IPv4 -----------------------------------------------------------------------------------

// One dotted part in decimal, octal ("0" prefix) or hex ("0x" prefix). Values past 2^32 are
// clamped, since any of them makes the address invalid anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty()) {
        return 0;
    }
    std::uint64_t value = 0;
    for (char c : part) {
        int digit = 0;
        if (radix == 16 && is_ascii_hex(c)) {
            digit = is_ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10;
        } else if (radix == 10 && is_ascii_digit(c)) {
            digit = c - '0';
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > (std::uint64_t{1} << 33)) {
            value = std::uint64_t{1} << 33;
        }
    }
    return value;
}

// Splits on '.', the way the IPv4 rules count parts: a single trailing empty part is dropped.
std::vector<std::string_view> ipv4_parts(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            break;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();
    }
    return parts;
}

// True when the last label is a number in one of the IPv4 forms: such a host must then be a
// valid IPv4 address or the address is invalid.
bool ends_in_a_number(std::string_view input) {
    std::string_view last = input;
    if (!last.empty() && last.back() == '.') {
        last.remove_suffix(1);
        if (last.empty()) {
            return false;
        }
    }
    const std::size_t dot = last.rfind('.');
    if (dot != std::string_view::npos) {
        last = last.substr(dot + 1);
    }
    if (last.empty()) {
        return false;
    }
    bool all_digits = true;
    for (char c : last) {
        all_digits = all_digits && is_ascii_digit(c);
    }
    if (all_digits) {
        return true;
    }
    return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
           parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
    const std::vector<std::string_view> parts = ipv4_parts(input);
    if (parts.size() > 4) {
        return std::unexpected(error("IPv4 address with more than four parts"));
    }
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto n = parse_ipv4_number(parts[i]);
        if (!n) {
            return std::unexpected(error("invalid IPv4 address"));
        }
        numbers[i] = *n;
    }
    const std::size_t count = parts.size();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) {
            return std::unexpected(error("IPv4 address part out of range"));
        }
    }
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= limit) {
        return std::unexpected(error("IPv4 address out of range"));
    }
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) {
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) {
            out.push_back('.');
        }
    }
    return out;
}

// ---- IPv6 -----------------------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

std::expected<Ipv6, UrlError> parse_ipv6(std::string_view in) {
    Ipv6 address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&in](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    const auto invalid = [] { return std::unexpected(error("invalid IPv6 address")); };

    if (at(p) == ':') {
        if (at(p + 1) != ':') {
            return invalid();
        }
        p += 2;
        ++piece;
        compress = piece;
    }
    while (p < in.size()) {
        if (piece == 8) {
            return invalid();
        }
        if (in[p] == ':') {
            if (compress) {
                return invalid();
            }
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && p < in.size() && is_ascii_hex(in[p])) {
            const char c = in[p];
            value = value * 16 + static_cast<std::uint32_t>(
                                     is_ascii_digit(c) ? c - '0' : ascii_lower(c) - 'a' + 10);
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) {
                return invalid();
            }
            p -= length;
            if (piece > 6) {
                return invalid();
            }
            int numbers_seen = 0;
            while (p < in.size()) {
                std::optional<std::uint32_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (in[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return invalid();
                    }
                }
                if (!is_ascii_digit(at(p))) {
                    return invalid();
                }
                while (p < in.size() && is_ascii_digit(in[p])) {
                    const auto number = static_cast<std::uint32_t>(in[p] - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return invalid();
                    } else {
                        *ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return invalid();
                    }
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece;
                }
            }
            if (numbers_seen != 4) {
                return invalid();
            }
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (p >= in.size()) {
                return invalid();
            }
        } else if (p < in.size()) {
            return invalid();
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return invalid();
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (compress && *compress == i) {
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
        if (i != 7) {
            out.push_back(':');
        }
    }
    out.push_back(']');
    return out;
}

// ---- Domains --------------------------------------------------------------------------------

bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(char c) {
    const auto u = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS 46 processor with the settings browsers use. ICU documents a UIDNA object as safe for
// concurrent use once it is opened, so one is shared by all threads.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// ICU reports these, but the settings in force (CheckHyphens=false, VerifyDnsLength=false) say
// they are not errors.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// A domain written in ASCII alone is only lower-cased: browsers do not run UTS 46 validation
// on it, so even a label such as "xn--a", which is not valid Punycode, is kept as written. Only
// a domain with a non-ASCII character goes through full UTS 46 processing (and then its
// "xn--" labels are checked as well).
bool is_ascii(std::string_view domain) {
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Domains go through the system's ICU exactly as the web view's own parser sends them, so that a
// host judged here is the host the web view loads, and a domain the web view refuses is refused
// here too. The system's ICU (72) carries the Unicode 15.0 UTS 46 tables; later tables accept a
// few characters that these refuse (U+180E and U+206B as ignored, some letters as mapped) and map
// U+1E9E LATIN CAPITAL LETTER SHARP S to "\u00DF" where these give "ss". Following the later
// tables would make the host rule accept addresses the web view cannot load.
std::expected<std::string, UrlError> icu_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (idna == nullptr) {
        return std::unexpected(error("IDNA processing unavailable"));
    }
    if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return std::unexpected(error("domain too long"));
    }
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) {
            return std::unexpected(error("invalid domain"));
        }
        if ((info.errors & ~kIgnoredIdnaErrors) != 0) {
            return std::unexpected(error("invalid international domain name"));
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::unexpected(error("invalid domain"));
}

std::expected<ParsedHost, UrlError> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) {
            return std::unexpected(error("forbidden code point in host"));
        }
    }
    ParsedHost host{input.empty() ? HostKind::kEmpty : HostKind::kOpaque, {}};
    detail::percent_encode_append(host.text, input, detail::EncodeSet::kC0Control);
    return host;
}

}  // namespace

std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (is_ascii(domain)) {
        result.reserve(domain.size());
        for (char c : domain) {
            result.push_back(ascii_lower(c));
        }
    } else {
        auto converted = icu_to_ascii(domain);
        if (!converted) {
            return converted;
        }
        result = std::move(*converted);
    }
    if (result.empty()) {
        return std::unexpected(error("empty host"));
    }
    return result;
}

namespace detail {

std::expected<ParsedHost, UrlError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') {
            return std::unexpected(error("unclosed IPv6 address"));
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::unexpected(address.error());
        }
        return ParsedHost{HostKind::kIpv6, serialize_ipv6(*address)};
    }
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    // Percent-decoding may produce ill-formed UTF-8; the decoder turns it into U+FFFD, which
    // IDNA then refuses.
    std::string decoded;
    std::string scratch;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        decoded = percent_decode(input);
        domain = repair_utf8(decoded, scratch);
    }
    auto ascii = domain_to_ascii(domain);
    if (!ascii) {
        return std::unexpected(ascii.error());
    }
    for (char c : *ascii) {
        if (is_forbidden_domain_code_point(c)) {
            return std::unexpected(error("forbidden code point in host"));
        }
    }
    if (ends_in_a_number(*ascii)) {
        auto ipv4 = parse_ipv4(*ascii);
        if (!ipv4) {
            return std::unexpected(ipv4.error());
        }
        return ParsedHost{HostKind::kIpv4, serialize_ipv4(*ipv4)};
    }
    return ParsedHost{HostKind::kDomain, std::move(*ascii)};
}

}  // namespace detail
}  // namespace kelvo::url
