/*
 * Splits a pattern string into typed tokens that view the input text, and supplies the UTF-8
 * decoder and the name-character test this needs. The run loop seeks to m_index, picks a token
 * type from the code point there, and add() records the token and moves m_index on; m_next marks
 * the end of the code point read last. Group names and parenthesised expressions are first scanned
 * ahead, then recorded as one token. A malformed construct goes through error(), which ends the
 * run or records a token, depending on the policy.
 */
#include "platform/url/pattern_tokenizer.h"

#include <unicode/uchar.h>

namespace kelvo::url::detail {

// The lead byte gives the length and the top bits: 0xE2 means three bytes and leaves 0x02, then
// 0x82 and 0xAC shift in six bits each, ending at 0x20AC. Continuation bytes are masked but not
// checked, and `at` must lie inside the text.
char32_t decode_code_point(std::string_view s, std::size_t at, std::size_t& length) {
    const auto b0 = static_cast<unsigned char>(s[at]);
    std::size_t n = 1;
    char32_t cp = b0;
    if (b0 >= 0xF0) {
        n = 4;
        cp = b0 & 0x07u;
    } else if (b0 >= 0xE0) {
        n = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xC0) {
        n = 2;
        cp = b0 & 0x1Fu;
    }
    // A sequence cut off by the end of the text becomes U+FFFD with length 1, so nothing past the
    // view is read and the caller still moves forward.
    if (at + n > s.size()) {
        n = 1;
        cp = 0xFFFD;
    } else {
        for (std::size_t k = 1; k < n; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3Fu);
        }
    }
    length = n;
    return cp;
}

bool is_valid_name_code_point(char32_t cp, bool first) {
    if (cp == '$' || cp == '_') {
        return true;
    }
    if (first) {
        return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_START) != 0;
    }
    // The zero-width non-joiner and joiner may continue a name but not start one.
    return cp == 0x200C || cp == 0x200D ||
           u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ID_CONTINUE) != 0;
}

namespace {

class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : m_in(input), m_policy(policy) {}

    std::expected<std::vector<Token>, std::string> run();

private:
    // Reads the code point at `at` into m_code_point and sets m_next past it.
    void seek(std::size_t at) {
        m_next = at;
        next();
    }
    void next() {
        std::size_t length = 1;
        m_code_point = decode_code_point(m_in, m_next, length);
        m_next += length;
    }
    void add(TokenType type, std::size_t next_position, std::size_t value_position,
             std::size_t value_length) {
        // The token's index is the old m_index, so the token has to be built before m_index moves
        // on.
        m_tokens.push_back(Token{type, m_index, m_in.substr(value_position, value_length)});
        m_index = next_position;
    }
    void add(TokenType type, std::size_t next_position, std::size_t value_position) {
        add(type, next_position, value_position, next_position - value_position);
    }
    // Takes the code point just read as the whole token, so it fits only straight after
    // seek(m_index).
    void add(TokenType type) { add(type, m_next, m_index); }
    // Answers false (an error) under the strict policy; records an invalid-char token under
    // the lenient one.
    bool error(std::size_t next_position, std::size_t value_position, const char* what) {
        // The offset is that of the construct, not of the byte where the scan gave up: "a(b"
        // reports offset 1, the parenthesis.
        if (m_policy == TokenizePolicy::kStrict) {
            m_error = std::string(what) + " at offset " + std::to_string(m_index);
            return false;
        }
        // The scan resumes at next_position, which must lie past m_index or the run loop would not
        // advance.
        add(TokenType::kInvalidChar, next_position, value_position);
        return true;
    }
    bool is_last_code_point(std::size_t at) const {
        std::size_t length = 1;
        decode_code_point(m_in, at, length);
        return at + length >= m_in.size();
    }
    bool regexp();

    std::string_view m_in;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    std::size_t m_index = 0;
    std::size_t m_next = 0;
    char32_t m_code_point = 0;
    std::string m_error;
};

// Scans "(...)" from m_index; answers false on a strict-policy error.
bool Tokenizer::regexp() {
    // The errors below pass `start` as the place to resume, so under the lenient policy just the
    // "(" becomes an invalid-char token and the text after it is tokenized as ordinary pattern
    // text.
    int depth = 1;
    std::size_t position = m_next;
    const std::size_t start = position;
    while (position < m_in.size()) {
        seek(position);
        if (m_code_point > 0x7F) {
            return error(start, m_index, "non-ASCII character in a regular expression group");
        }
        if (position == start && m_code_point == '?') {
            return error(start, m_index, "regular expression group starting with '?'");
        }
        // An escaped character is skipped together with its backslash, so "\)" does not close the
        // group.
        if (m_code_point == '\\') {
            if (is_last_code_point(position)) {
                return error(start, m_index, "unterminated escape in a regular expression group");
            }
            next();
            if (m_code_point > 0x7F) {
                return error(start, m_index, "non-ASCII character in a regular expression group");
            }
            position = m_next;
            continue;
        }
        if (m_code_point == ')') {
            --depth;
            if (depth == 0) {
                position = m_next;
                break;
            }
        } else if (m_code_point == '(') {
            ++depth;
            if (is_last_code_point(position)) {
                return error(start, m_index, "unclosed regular expression group");
            }
            const std::size_t temporary = m_next;
            next();
            // A nested parenthesis has to begin with "(?": "(a(?:b))" is one token, while "(a(b))"
            // is an error.
            if (m_code_point != '?') {
                return error(start, m_index, "capturing group inside a regular expression group");
            }
            // Undoes the one-character look-ahead, so the loop goes on right after the inner "(".
            m_next = temporary;
        }
        position = m_next;
    }
    if (depth != 0) {
        return error(start, m_index, "unclosed regular expression group");
    }
    // `position` is already past the closing ")", hence the 1: for "(ab)" start is 1 and position
    // is 4, which leaves 2.
    const std::size_t length = position - start - 1;
    if (length == 0) {
        return error(start, m_index, "empty regular expression group");
    }
    add(TokenType::kRegexp, position, start, length);
    return true;
}

// Each branch either moves m_index forward or clears `ok`, which is what ends this loop.
std::expected<std::vector<Token>, std::string> Tokenizer::run() {
    while (m_index < m_in.size()) {
        seek(m_index);
        const char32_t c = m_code_point;
        bool ok = true;
        if (c == '*') {
            add(TokenType::kAsterisk);
        } else if (c == '+' || c == '?') {
            add(TokenType::kOtherModifier);
        } else if (c == '\\') {
            if (is_last_code_point(m_index)) {
                ok = error(m_next, m_index, "'\\' at the end of the pattern");
            } else {
                // The value begins after the backslash, while the token's index stays on the
                // backslash.
                const std::size_t escaped = m_next;
                next();
                add(TokenType::kEscapedChar, m_next, escaped);
            }
        } else if (c == '{') {
            add(TokenType::kOpen);
        } else if (c == '}') {
            add(TokenType::kClose);
        } else if (c == ':') {
            std::size_t position = m_next;
            const std::size_t start = position;
            // The character that ends the name moves m_next but not `position`, so `position` is
            // the end of the name: 3 for ":id/", with start at 1.
            while (position < m_in.size()) {
                seek(position);
                if (!is_valid_name_code_point(m_code_point, position == start)) {
                    break;
                }
                position = m_next;
            }
            if (position <= start) {
                ok = error(start, m_index, "':' without a group name (write \\: for a colon)");
            } else {
                add(TokenType::kName, position, start);
            }
        } else if (c == '(') {
            ok = regexp();
        } else {
            add(TokenType::kChar);
        }
        if (!ok) {
            return std::unexpected(m_error);
        }
    }
    // The end token has an empty value and the input's size as its index; empty input yields this
    // token alone.
    add(TokenType::kEnd, m_index, m_index);
    return std::move(m_tokens);
}

}  // namespace

std::expected<std::vector<Token>, std::string> tokenize(std::string_view input,
                                                        TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace kelvo::url::detail
