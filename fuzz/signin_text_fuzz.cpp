// libFuzzer target for the sign-in texts read from outside: the sign-out stamp file, the address
// reduced to the hand-off page's `next` path, and the percent-encoding of the hand-off address.
//
// The stamp reader is checked against a slow reference of the same rules built on ICU's decoder
// and White_Space property; the others against the promises their headers make.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/url/url.h"
#include "shared-signin/src/signout_stamp.h"
#include "shared-signin/src/url/handoff_address.h"
#include "shared-signin/src/url/next_path.h"
#include "shared-signin/src/url/unicode_space.h"

namespace {

using kelvo::fuzz::require;
namespace signin = kelvo::signin;

// The stamp rules written the slow way: decode all of it, trim White_Space code points, then an
// optional sign and at least one digit, the value within the signed 64-bit range.
std::int64_t reference_stamp(std::string_view bytes) {
    std::vector<UChar32> points;
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return 0;  // an ill-formed byte is neither trimmed nor a digit
        }
        points.push_back(c);
    }
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && u_isUWhiteSpace(points[begin])) {
        ++begin;
    }
    while (end > begin && u_isUWhiteSpace(points[end - 1])) {
        --end;
    }
    bool negative = false;
    if (begin < end && (points[begin] == '+' || points[begin] == '-')) {
        negative = points[begin] == '-';
        ++begin;
    }
    if (begin == end) {
        return 0;
    }
    __int128 value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (points[i] < '0' || points[i] > '9') {
            return 0;
        }
        value = value * 10 + (points[i] - '0');
        if (value > static_cast<__int128>(std::numeric_limits<std::int64_t>::max()) + 1) {
            return 0;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int64_t>::max() ||
        value < std::numeric_limits<std::int64_t>::min()) {
        return 0;
    }
    return static_cast<std::int64_t>(value);
}

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int upper_hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void check_percent_encoding(std::string_view text) {
    const std::string encoded = signin::percent_encode_component(text);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            require(is_unreserved(encoded[i]));
            decoded.push_back(encoded[i]);
            continue;
        }
        require(i + 2 < encoded.size());
        const int high = upper_hex_value(encoded[i + 1]);
        const int low = upper_hex_value(encoded[i + 2]);
        require(high >= 0 && low >= 0);
        const char byte = static_cast<char>(high * 16 + low);
        require(!is_unreserved(byte));  // nothing is encoded that needs no encoding
        decoded.push_back(byte);
        i += 2;
    }
    require(decoded == text);
}

void check_next_path(std::string_view address) {
    const std::string next = signin::normalize_next_path(address);
    require(!next.empty() && next.front() == '/');
    require(next.size() < 2 || next[1] != '/');
    // Text work only: the answer is a tail of the trimmed address, or "/" and a tail of it.
    const std::string_view trimmed = signin::trim_unicode_white_space(address);
    const std::string_view tail = std::string_view(next).substr(1);
    require(trimmed.ends_with(next) || trimmed.ends_with(tail));
}

void check_session_url(std::string_view ticket, std::string_view next_address) {
    // Whatever the ticket and the path hold, the hand-off address stays on the platform's
    // hand-off page: nothing in them can move the host, the path or add a fragment.
    const std::string next = signin::normalize_next_path(next_address);
    const std::string address = signin::session_url("https://app.kelvo.io", ticket, next);
    const auto parsed = kelvo::url::parse_url(address);
    require(parsed.has_value());
    require(parsed->host() == "app.kelvo.io");
    require(parsed->pathname() == "/api/sso/session");
    require(parsed->hash().empty());
    require(parsed->href() == address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelvo::fuzz::split_fuzz_input(data, size);
    switch (input.selector % 3) {
        case 0:
            require(signin::parse_signed_out_at(input.all) == reference_stamp(input.all));
            break;
        case 1:
            check_next_path(input.all);
            check_percent_encoding(input.all);
            break;
        default:
            check_session_url(input.first, input.second);
            break;
    }
    return 0;
}
