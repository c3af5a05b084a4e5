/*
 * Answers which bytes a component has to encode, and encodes, decodes and repairs text by it. The
 * encode sets are written as rules in member(), turned into a bit table at compile time, and read
 * back by in_encode_set(). Decoding works on single bytes and may produce ill-formed UTF-8;
 * repair_utf8() is a separate step built on utf8_sequence().
 */
#include "platform/url/percent_encode.h"

#include <array>

namespace kelvo::url::detail {
namespace {

constexpr bool contains(std::string_view chars, unsigned char c) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
}

// Membership by the sets' definitions; each set is named by what it adds to a smaller one.
constexpr bool member(unsigned char c, EncodeSet set) {
    const bool c0 = c < 0x20 || c > 0x7E;
    const bool query = c0 || contains(" \"#<>", c);
    switch (set) {
        case EncodeSet::kC0Control:
            return c0;
        case EncodeSet::kFragment:
            return c0 || contains(" \"<>`", c);
        case EncodeSet::kQuery:
            return query;
        case EncodeSet::kSpecialQuery:
            return query || c == '\'';
        case EncodeSet::kPath:
            return query || contains("?^`{}", c);
        case EncodeSet::kUserinfo:
            return query || contains("?^`{}/:;=@[\\]|", c);
        case EncodeSet::kComponent:
            return query || contains("?^`{}/:;=@[\\]|$%&+,", c);
    }
    return true;
}

// One bit per encode set for each byte.
constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        for (int s = 0; s <= static_cast<int>(EncodeSet::kComponent); ++s) {
            if (member(static_cast<unsigned char>(c), static_cast<EncodeSet>(s))) {
                // The seven sets take bits 0 to 6 of a byte, so the table has room for one more
                // set before its element type must grow.
                table[c] |= static_cast<std::uint8_t>(1u << s);
            }
        }
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Length of the well-formed UTF-8 sequence at `s[i]`, or 0 when it is ill-formed; `bad` then
// receives the length of its maximal subpart (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        // The second byte has a narrower range after four lead bytes: this rules out overlong
        // forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
        if (b0 == 0xE0) {
            lo = 0xA0;
        } else if (b0 == 0xED) {
            hi = 0x9F;
        }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) {
            lo = 0x90;
        } else if (b0 == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) {
            bad = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) {
            // The offending byte is not part of the bad run: E2 82 41 gives 2, and 41 is then read
            // afresh.
            bad = k;
            return 0;
        }
        // The narrowed range holds for the first continuation byte alone.
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
    return (kTable[c] >> static_cast<int>(set)) & 1u;
}

// `input` must not view `out`, because appending can reallocate that string.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
    std::size_t copied = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        if (in_encode_set(c, set)) {
            // Bytes that need no encoding are held back and copied as one run once an encoded
            // byte, or the end, is reached.
            out.append(input.substr(copied, i - copied));
            percent_encode_byte(out, c, set);
            copied = i + 1;
        }
    }
    out.append(input.substr(copied));
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Both digits must exist: in "a%41" the '%' is at 1 and 3 < 4 holds, so it decodes to
        // "aA"; a trailing "%4" is kept.
        if (input[i] == '%' && i + 2 < input.size()) {
            const int h = hex_value(input[i + 1]);
            const int l = hex_value(input[i + 2]);
            if (h >= 0 && l >= 0) {
                out.push_back(static_cast<char>(h * 16 + l));
                i += 2;
                continue;
            }
        }
        out.push_back(input[i]);
    }
    return out;
}

std::string_view repair_utf8(std::string_view input, std::string& scratch) {
    // Looks for the first ill-formed sequence without copying; well-formed text returns before
    // `scratch` is touched.
    std::size_t i = 0;
    while (i < input.size() && static_cast<unsigned char>(input[i]) < 0x80) {
        ++i;
    }
    std::size_t bad = 0;
    while (i < input.size()) {
        const std::size_t len = utf8_sequence(input, i, bad);
        if (len == 0) {
            break;
        }
        i += len;
    }
    if (i == input.size()) {
        return input;
    }
    scratch.assign(input.substr(0, i));
    while (i < input.size()) {
        const std::size_t len = utf8_sequence(input, i, bad);
        if (len == 0) {
            scratch += "\xEF\xBF\xBD";
            // One U+FFFD stands for the whole bad run, and `bad` is at least 1, so the loop
            // advances.
            i += bad;
        } else {
            scratch.append(input.substr(i, len));
            i += len;
        }
    }
    return scratch;
}

}  // namespace kelvo::url::detail
