#pragma once

// Percent-encoding and decoding as the address parser uses them. Internal to platform_url.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::url::detail {

// The encode sets, each a superset of the one before it except where noted: bytes outside the
// set are copied, bytes inside become "%XX" (upper-case hex). Every byte >= 0x80 is in every set,
// so UTF-8 sequences are always encoded whole.
enum class EncodeSet : std::uint8_t {
    kC0Control,     // C0 controls and everything above '~'
    kFragment,      // C0 + space " < > `
    kQuery,         // C0 + space " # < >
    kSpecialQuery,  // query + '
    kPath,          // query + ? ^ ` { }
    kUserinfo,      // path + / : ; = @ [ \ ] |
    kComponent,     // userinfo + $ % & + ,
};

bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `input` to `out`, encoding each byte that is in `set`.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);

// Appends one byte, encoded when it is in `set`.
inline void percent_encode_byte(std::string& out, unsigned char c, EncodeSet set) {
    if (in_encode_set(c, set)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out.push_back('%');
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    } else {
        out.push_back(static_cast<char>(c));
    }
}

// Decodes "%XX" sequences with two hex digits; a '%' not followed by two hex digits is kept.
std::string percent_decode(std::string_view input);

// Answers `input` when it is well-formed UTF-8; otherwise a copy in which every ill-formed
// sequence is replaced by U+FFFD, as the standard's UTF-8 decoder does (maximal subparts).
// `scratch` holds the repaired copy; the answer points into `input` or into `scratch`.
std::string_view repair_utf8(std::string_view input, std::string& scratch);

inline bool is_ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_hex(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace kelvo::url::detail
