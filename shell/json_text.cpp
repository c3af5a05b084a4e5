/*
 * Parses one JSON text in a single forward pass by recursive descent. parse_json_text makes a
 * Reader for one call; its document() reads a value through read_value, which picks a reader by
 * the first character and is called again for the contents of objects and arrays. The readers
 * share the cursor m_at, which moves only forward and never beyond m_end, and the remaining depth.
 * A false from one of them ends the whole parse, so a failing reader need not restore the cursor,
 * the depth or its output.
 */
#include "shell/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/utf8.h"

namespace kelvo::shell {
namespace {

using nlohmann::json;

// Multiplying this by a byte value copies the byte into all eight places: kOnes * 0x20 is
// 0x2020202020202020. kHighs picks the top bit of each byte.
constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes is zero.
constexpr std::uint64_t any_zero(std::uint64_t word) {
    // A zero byte minus one wraps to 0xFF and sets its top bit; ~word rules out bytes that had
    // that bit already. A borrow can flag the byte above a zero one as well, so the result tells
    // whether there is a zero, not reliably where.
    return (word - kOnes) & ~word & kHighs;
}

// Whether any of the eight bytes of a string needs a closer look: a quote, a backslash, a
// control character or a byte of a multi-byte UTF-8 sequence.
constexpr bool needs_care(std::uint64_t word) {
    // The same trick with 0x20 finds control characters: 0x0A - 0x20 wraps to 0xEA, top bit set,
    // while 'A' gives 0x41 - 0x20 = 0x21, top bit clear. XOR with a repeated quote or backslash
    // turns a matching byte into zero for any_zero.
    const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighs;
    return (any_zero(word ^ (kOnes * '"')) | any_zero(word ^ (kOnes * '\\')) | control |
            (word & kHighs)) != 0;
}

class Reader {
public:
    // Keeps pointers into `text`, which must outlive the Reader. With max_depth 1, [] is read and
    // [[]] is refused; with 0, only values that are neither array nor object are read.
    Reader(std::string_view text, int max_depth)
        : m_at(text.data()), m_end(text.data() + text.size()), m_depth_left(max_depth) {}

    std::optional<json> document() {
        json value;
        skip_space();
        if (!read_value(value)) {
            return std::nullopt;
        }
        skip_space();
        // Anything left after the value refuses the text, so "1 2" and "truex" fail here although
        // their beginnings are valid.
        if (m_at != m_end) {
            return std::nullopt;
        }
        return value;
    }

private:
    void skip_space() {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\t' || *m_at == '\n' || *m_at == '\r')) {
            ++m_at;
        }
    }

    bool take(char c) {
        if (m_at != m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // The length is compared first so that memcmp does not read beyond the end of the text.
    bool take_word(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_at) < word.size() ||
            std::memcmp(m_at, word.data(), word.size()) != 0) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    // Expects white space to have been skipped already. `out` may be set even when the answer is
    // false, as for "tru", so it counts only on success.
    bool read_value(json& out) {
        if (m_at == m_end) {
            return false;
        }
        switch (*m_at) {
            case '{':
                return read_object(out);
            case '[':
                return read_array(out);
            case '"': {
                std::string text;
                if (!read_string(text)) {
                    return false;
                }
                out = std::move(text);
                return true;
            }
            case 't':
                out = true;
                return take_word("true");
            case 'f':
                out = false;
                return take_word("false");
            case 'n':
                out = nullptr;
                return take_word("null");
            default:
                // A character that starts no value also comes here, and read_number refuses it for
                // want of a digit.
                return read_number(out);
        }
    }

    bool read_object(json& out) {
        // Each open object or array takes one level and gives it back at its closing bracket, so
        // siblings do not add up: [[],[]] needs two levels, not three. The check comes before any
        // recursion, which bounds the stack used.
        if (--m_depth_left < 0) {
            return false;
        }
        ++m_at;
        out = json::object();
        skip_space();
        if (take('}')) {
            ++m_depth_left;
            return true;
        }
        while (true) {
            std::string key;
            skip_space();
            // After a comma this demands another key, which is what refuses the trailing comma in
            // {"a":1,}.
            if (m_at == m_end || *m_at != '"' || !read_string(key)) {
                return false;
            }
            skip_space();
            if (!take(':')) {
                return false;
            }
            skip_space();
            json value;
            if (!read_value(value)) {
                return false;
            }
            // As in nlohmann's parser, a later duplicate key wins.
            out[std::move(key)] = std::move(value);
            skip_space();
            if (take('}')) {
                ++m_depth_left;
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    bool read_array(json& out) {
        if (--m_depth_left < 0) {
            return false;
        }
        ++m_at;
        out = json::array();
        skip_space();
        if (take(']')) {
            ++m_depth_left;
            return true;
        }
        while (true) {
            skip_space();
            json value;
            // For [1,] the value would have to start at the closing bracket, so read_value fails
            // and the trailing comma is refused.
            if (!read_value(value)) {
                return false;
            }
            out.push_back(std::move(value));
            skip_space();
            if (take(']')) {
                ++m_depth_left;
                return true;
            }
            if (!take(',')) {
                return false;
            }
        }
    }

    // At the opening quote. Plain runs are appended in one piece.
    bool read_string(std::string& out) {
        ++m_at;
        while (true) {
            const char* run = m_at;
            // memcpy allows a load from any address, and byte order does not matter because
            // needs_care only asks whether some byte matches. On a hit the cursor stays before the
            // word, and the loop below finds the exact byte. That loop also handles the last seven
            // or fewer bytes of the text.
            while (m_end - m_at >= 8) {
                std::uint64_t word;
                std::memcpy(&word, m_at, sizeof word);
                if (needs_care(word)) {
                    break;
                }
                m_at += 8;
            }
            while (m_at != m_end) {
                const auto c = static_cast<unsigned char>(*m_at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
                    break;
                }
                ++m_at;
            }
            out.append(run, static_cast<std::size_t>(m_at - run));
            // The text ended before a closing quote.
            if (m_at == m_end) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*m_at);
            if (c == '"') {
                ++m_at;
                return true;
            }
            // An escape or a multi-byte sequence is appended on its own, then the outer loop
            // starts a new plain run behind it.
            if (c == '\\') {
                if (!read_escape(out)) {
                    return false;
                }
            } else if (c < 0x20) {
                return false;
            } else if (!read_utf8(out)) {
                return false;
            }
        }
    }

    // One multi-byte UTF-8 sequence, checked as RFC 3629 defines it: no overlong forms, no
    // surrogates, nothing above U+10FFFF.
    bool read_utf8(std::string& out) {
        const auto* p = reinterpret_cast<const unsigned char*>(m_at);
        const auto left = m_end - m_at;
        // Checks that byte i exists and lies within the given range. The && chains test the bytes
        // in order, so a sequence cut off by the end of the text fails without being read past it.
        auto tail = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            return i < left && p[i] >= low && p[i] <= high;
        };
        int length = 0;
        // The narrowed second bytes set the limits: E0 A0 starts at U+0800, ED 9F stops at U+D7FF,
        // F0 90 starts at U+10000 and F4 8F stops at U+10FFFF. Lead bytes without a branch, such
        // as C0, C1 and F5, leave length at 0 and are refused.
        if (p[0] >= 0xC2 && p[0] <= 0xDF) {
            length = tail(1) ? 2 : 0;
        } else if (p[0] == 0xE0) {
            length = tail(1, 0xA0) && tail(2) ? 3 : 0;
        } else if ((p[0] >= 0xE1 && p[0] <= 0xEC) || p[0] == 0xEE || p[0] == 0xEF) {
            length = tail(1) && tail(2) ? 3 : 0;
        } else if (p[0] == 0xED) {
            length = tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
        } else if (p[0] == 0xF0) {
            length = tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
        } else if (p[0] >= 0xF1 && p[0] <= 0xF3) {
            length = tail(1) && tail(2) && tail(3) ? 4 : 0;
        } else if (p[0] == 0xF4) {
            length = tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
        }
        if (length == 0) {
            return false;
        }
        out.append(m_at, static_cast<std::size_t>(length));
        m_at += length;
        return true;
    }

    bool read_hex4(std::uint32_t& value) {
        if (m_end - m_at < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_at++;
            value <<= 4;
            if (c >= '0' && c <= '9') {
                value |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                value |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    // At the backslash.
    bool read_escape(std::string& out) {
        ++m_at;
        if (m_at == m_end) {
            return false;
        }
        const char c = *m_at++;
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out.push_back(c);
                return true;
            case 'b':
                out.push_back('\b');
                return true;
            case 'f':
                out.push_back('\f');
                return true;
            case 'n':
                out.push_back('\n');
                return true;
            case 'r':
                out.push_back('\r');
                return true;
            case 't':
                out.push_back('\t');
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t cp = 0;
        if (!read_hex4(cp)) {
            return false;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;  // a low surrogate without its high one
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        platform::append_utf8(out, static_cast<char32_t>(cp));
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool read_number(json& out) {
        const char* first = m_at;
        auto digits = [&] {
            const char* from = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9') {
                ++m_at;
            }
            return m_at != from;
        };
        const bool negative = take('-');
        if (m_at == m_end) {
            return false;
        }
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // refuses the 1 as neither a separator nor the end.
        if (*m_at == '0') {
            ++m_at;
        } else if (!digits()) {
            return false;
        }
        bool integer = true;
        if (take('.')) {
            integer = false;
            if (!digits()) {
                return false;
            }
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E')) {
            integer = false;
            ++m_at;
            if (!take('+')) {
                (void)take('-');
            }
            if (!digits()) {
                return false;
            }
        }
        // Without a sign 18446744073709551615 still fits and stays an integer; one more overflows
        // and falls through to the double below. Negative numbers have the signed range, down to
        // -9223372036854775808.
        if (integer) {
            if (negative) {
                std::int64_t value = 0;
                auto [end, error] = std::from_chars(first, m_at, value);
                if (error == std::errc() && end == m_at) {
                    out = value;
                    return true;
                }
            } else {
                std::uint64_t value = 0;
                auto [end, error] = std::from_chars(first, m_at, value);
                if (error == std::errc() && end == m_at) {
                    out = value;
                    return true;
                }
            }
        }
        // Fractions, exponents and integers beyond 64 bits are doubles, read without regard to
        // the locale. A value too large for one is refused, as nlohmann's parser does; one too
        // small becomes zero, as strtod makes it.
        double value = 0;
        auto [end, error] = std::from_chars(first, m_at, value);
        if (end != m_at) {
            return false;
        }
        if (error == std::errc::result_out_of_range) {
            // from_chars reports too large and too small with the same error, so the size decides:
            // 1e400 has magnitude 401 and is refused, 1e-400 has -399 and becomes zero with its
            // sign kept. Values near 1 are never out of range, so comparing with 0 is enough.
            if (decimal_magnitude(first + (negative ? 1 : 0), m_at) > 0) {
                return false;
            }
            value = negative ? -0.0 : 0.0;
        } else if (error != std::errc() || !std::isfinite(value)) {
            return false;
        }
        out = value;
        return true;
    }

    // For a well-formed number without its sign: the power of ten of its first significant
    // digit, plus one (so above 0 means at least 1). Saturates far beyond any double.
    static long long decimal_magnitude(const char* p, const char* end) {
        // Examples: 123e5 counts three digits and adds 5, giving 8; 0.001e400 counts two zeros
        // down to -2 and gives 398.
        long long magnitude = 0;
        if (*p == '0') {
            ++p;
            if (p != end && *p == '.') {
                ++p;
                while (p != end && *p == '0') {
                    --magnitude;
                    ++p;
                }
            }
        } else {
            while (p != end && *p >= '0' && *p <= '9') {
                ++magnitude;
                ++p;
            }
        }
        // The remaining digits cannot change the magnitude.
        while (p != end && *p != 'e' && *p != 'E') {
            ++p;
        }
        if (p == end) {
            return magnitude;
        }
        ++p;
        // Needs no end check: in a well-formed number at least one digit follows the e.
        const bool minus = *p == '-';
        if (*p == '-' || *p == '+') {
            ++p;
        }
        long long exponent = 0;
        for (; p != end; ++p) {
            // The cap keeps a very long exponent from overflowing.
            exponent = std::min<long long>(exponent * 10 + (*p - '0'), 1'000'000'000);
        }
        return magnitude + (minus ? -exponent : exponent);
    }

    const char* m_at;
    const char* m_end;
    int m_depth_left;
};

}  // namespace

std::optional<nlohmann::json> parse_json_text(std::string_view text, int max_depth) {
    return Reader(text, max_depth).document();
}

}  // namespace kelvo::shell
