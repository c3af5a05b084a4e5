/*
 * Compiles the pattern of one URL component into a normalised pattern string and a matcher, and
 * carries out the matching. compile_component tokenises the input, PatternParser reduces the
 * tokens to fixed text and wildcards while passing literals through the encoding callback, and the
 * resulting parts feed both the pattern string and the matcher's pieces. Matching is then plain
 * text comparison between wildcards, with no regular expressions. Named groups, regular expression
 * groups, braces and modifiers are refused with an error that names the component.
 */
#include "platform/url/pattern_parser.h"

#include <cstdint>

#include "platform/url/pattern_tokenizer.h"

namespace kelvo::url::detail {
namespace {

// The parts the supported syntax produces: fixed text, or a full wildcard with an optional
// prefix (the pathname's "/").
struct Part {
    enum class Type : std::uint8_t { kFixedText, kFullWildcard };
    Type type = Type::kFixedText;
    std::string value;   // fixed text
    std::string prefix;  // wildcard
};

// Folds ASCII letters alone; the bytes of a multi-byte UTF-8 character fall outside 'A' to 'Z' and
// stay as they are.
char ascii_fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// A piece that would run past the end is a mismatch, so no byte beyond the value is read. An empty
// piece matches at every position up to and including the end.
bool equal_at(std::string_view value, std::size_t at, std::string_view piece, bool fold) {
    if (at + piece.size() > value.size()) {
        return false;
    }
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char a = value[at + i];
        const char b = piece[i];
        if (a != b && !(fold && ascii_fold(a) == ascii_fold(b))) {
            return false;
        }
    }
    return true;
}

// Answers the leftmost position at or after `from`: looking for "-" in "a-b-c" from 2 gives 3.
std::size_t find_from(std::string_view value, std::size_t from, std::string_view piece, bool fold) {
    if (piece.size() > value.size()) {
        return std::string_view::npos;
    }
    for (std::size_t at = from; at + piece.size() <= value.size(); ++at) {
        if (equal_at(value, at, piece, fold)) {
            return at;
        }
    }
    return std::string_view::npos;
}

const char* describe(TokenType type) {
    switch (type) {
        case TokenType::kOpen:
        case TokenType::kClose:
            return "'{...}' groups";
        case TokenType::kRegexp:
            return "regular expression groups '(...)'";
        case TokenType::kName:
            return "named groups ':name'";
        case TokenType::kOtherModifier:
        case TokenType::kAsterisk:
            return "modifiers ('?', '+' or '*' after a wildcard or group)";
        default:
            return "this syntax";
    }
}

std::string unsupported(std::string_view component, const Token& token) {
    return std::string(component) + " pattern: " + describe(token.type) +
           " are not supported (only literal text and '*'; escape a literal with '\\')";
}

// Keeps references to the options and the callback and a view of the component name, so these must
// outlive the parser. run() moves the parts out, so an instance serves for one run.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, const PatternOptions& options,
                  const EncodingCallback& encode, std::string_view component)
        : m_tokens(std::move(tokens)),
          m_options(options),
          m_encode(encode),
          m_component(component) {}

    std::expected<std::vector<Part>, std::string> run();

private:
    // The returned pointer stays valid because the token vector is not changed after construction.
    const Token* try_consume(TokenType type) {
        if (m_index < m_tokens.size() && m_tokens[m_index].type == type) {
            return &m_tokens[m_index++];
        }
        return nullptr;
    }
    // Turns the literal text gathered so far into one fixed-text part. The callback sees the whole
    // run at once, as canonicalising "a", "b" and "c" singly could differ from canonicalising
    // "abc". With nothing pending no part is added.
    std::expected<void, std::string> flush_pending() {
        if (m_pending.empty()) {
            return {};
        }
        auto encoded = m_encode(m_pending);
        if (!encoded) {
            return std::unexpected(std::string(m_component) + " pattern: " + encoded.error());
        }
        m_pending.clear();
        m_parts.push_back(Part{Part::Type::kFixedText, std::move(*encoded), {}});
        return {};
    }

    std::vector<Token> m_tokens;
    const PatternOptions& m_options;
    const EncodingCallback& m_encode;
    std::string_view m_component;
    std::vector<Part> m_parts;
    std::string m_pending;
    std::size_t m_index = 0;
};

std::expected<std::vector<Part>, std::string> PatternParser::run() {
    while (m_index < m_tokens.size()) {
        const Token* char_token = try_consume(TokenType::kChar);
        if (m_index < m_tokens.size() && (m_tokens[m_index].type == TokenType::kName ||
                                          m_tokens[m_index].type == TokenType::kRegexp)) {
            return std::unexpected(unsupported(m_component, m_tokens[m_index]));
        }
        if (try_consume(TokenType::kAsterisk) != nullptr) {
            std::string prefix = char_token != nullptr ? std::string(char_token->value) : "";
            // A character other than the component's prefix belongs to the text before the
            // wildcard, so "a*" gives the fixed text "a" and a wildcard without prefix.
            if (!prefix.empty() && !(prefix.size() == 1 && m_options.prefix != '\0' &&
                                     prefix[0] == m_options.prefix)) {
                m_pending += prefix;
                prefix.clear();
            }
            if (auto flushed = flush_pending(); !flushed) {
                return std::unexpected(flushed.error());
            }
            // A '*' straight after a wildcard is a modifier in the pattern syntax, so "**" is
            // refused here and not read as two wildcards.
            if (m_index < m_tokens.size() && (m_tokens[m_index].type == TokenType::kOtherModifier ||
                                              m_tokens[m_index].type == TokenType::kAsterisk)) {
                return std::unexpected(unsupported(m_component, m_tokens[m_index]));
            }
            // Also runs for a wildcard without prefix, so the callback has to accept the empty
            // string.
            auto encoded_prefix = m_encode(prefix);
            if (!encoded_prefix) {
                return std::unexpected(std::string(m_component) +
                                       " pattern: " + encoded_prefix.error());
            }
            m_parts.push_back(Part{Part::Type::kFullWildcard, {}, std::move(*encoded_prefix)});
            continue;
        }
        const Token* fixed =
            char_token != nullptr ? char_token : try_consume(TokenType::kEscapedChar);
        if (fixed != nullptr) {
            m_pending += fixed->value;
            continue;
        }
        // Nothing was consumed in this round if control gets here, so m_index still points at a
        // token.
        if (m_tokens[m_index].type == TokenType::kOpen) {
            return std::unexpected(unsupported(m_component, m_tokens[m_index]));
        }
        // Text at the end of the pattern becomes a part here, which is why the token list has to
        // finish with a kEnd token.
        if (auto flushed = flush_pending(); !flushed) {
            return std::unexpected(flushed.error());
        }
        if (try_consume(TokenType::kEnd) == nullptr) {
            const Token& stray = m_tokens[m_index];
            // Reached for input such as "a+"; the message shows the escaped form "\+" that would
            // match the character.
            if (stray.type == TokenType::kOtherModifier) {
                return std::unexpected(std::string(m_component) + " pattern: '" +
                                       std::string(stray.value) +
                                       "' is a modifier, which is not supported; write \\" +
                                       std::string(stray.value) + " for the character itself");
            }
            return std::unexpected(
                std::string(m_component) + " pattern: unexpected '" +
                std::string(stray.type == TokenType::kClose ? "}" : stray.value) + "'");
        }
    }
    return std::move(m_parts);
}

// The standard's "generate a pattern string", for the two part types supported here.
std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        if (part.type == Part::Type::kFixedText) {
            result += escape_pattern_string(part.value);
            continue;
        }
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        bool needs_grouping = false;
        if (part.prefix.empty() && previous != nullptr &&
            previous->type == Part::Type::kFixedText && !previous->value.empty() &&
            options.prefix != '\0' && previous->value.back() == options.prefix) {
            needs_grouping = true;
        }
        if (needs_grouping) {
            result.push_back('{');
        }
        result += escape_pattern_string(part.prefix);
        // A wildcard without prefix directly after another wildcard is written "(.*)", because a
        // second '*' would read as a modifier.
        if (previous == nullptr || previous->type == Part::Type::kFixedText || needs_grouping ||
            !part.prefix.empty()) {
            result.push_back('*');
        } else {
            result += "(.*)";
        }
        if (needs_grouping) {
            result.push_back('}');
        }
    }
    return result;
}

}  // namespace

// Expects at least one piece, as compile_component guarantees. A wildcard may stand for empty
// text, so the pieces "/a/" and "" match "/a/" but not "/a".
bool ComponentMatcher::matches(std::string_view value) const {
    if (matches_anything) {
        return true;
    }
    // One piece means no wildcard, so the whole value must equal it.
    if (pieces.size() == 1) {
        return value.size() == pieces[0].size() && equal_at(value, 0, pieces[0], ignore_case);
    }
    const std::string& first = pieces.front();
    const std::string& last = pieces.back();
    // The length test keeps the two ends from sharing characters: "ab*ba" must not match "aba",
    // where 3 is less than 2 + 2.
    if (value.size() < first.size() + last.size() || !equal_at(value, 0, first, ignore_case) ||
        !equal_at(value, value.size() - last.size(), last, ignore_case)) {
        return false;
    }
    // Between the anchored ends, taking each middle piece at its leftmost place leaves the most
    // room for the pieces after it, so this finds a match whenever one exists.
    const std::string_view middle =
        value.substr(first.size(), value.size() - first.size() - last.size());
    std::size_t at = 0;
    // For "/a*b*c" against "/axbyc" the middle is "xby"; "b" is found at 1 and the search for a
    // further piece would go on from 2.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        at = find_from(middle, at, pieces[i], ignore_case);
        if (at == std::string_view::npos) {
            return false;
        }
        at += pieces[i].size();
    }
    return true;
}

// True as soon as one special scheme fits, so wildcard protocols such as "http*" or "*" count as
// special too.
bool matches_special_scheme(const ComponentMatcher& protocol) {
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
        if (protocol.matches(scheme)) {
            return true;
        }
    }
    return false;
}

// Puts a backslash before characters with a meaning in patterns, so the result matches the input
// literally: "a:b*" becomes "a\:b\*".
std::string escape_pattern_string(std::string_view input) {
    std::string result;
    result.reserve(input.size());
    for (char c : input) {
        switch (c) {
            case '+':
            case '*':
            case '?':
            case ':':
            case '{':
            case '}':
            case '(':
            case ')':
            case '\\':
                result.push_back('\\');
                break;
            default:
                break;
        }
        result.push_back(c);
    }
    return result;
}

std::expected<CompiledComponent, std::string> compile_component(std::string_view input,
                                                                const PatternOptions& options,
                                                                const EncodingCallback& encode,
                                                                std::string_view component) {
    auto tokens = tokenize(input, TokenizePolicy::kStrict);
    if (!tokens) {
        return std::unexpected(std::string(component) + " pattern: " + tokens.error());
    }
    auto parts = PatternParser(std::move(*tokens), options, encode, component).run();
    if (!parts) {
        return std::unexpected(parts.error());
    }
    CompiledComponent compiled;
    compiled.pattern = generate_pattern_string(*parts, options);
    compiled.matcher.ignore_case = options.ignore_case;
    compiled.matcher.pieces.emplace_back();
    for (const Part& part : *parts) {
        if (part.type == Part::Type::kFixedText) {
            compiled.matcher.pieces.back() += part.value;
        } else {
            compiled.matcher.pieces.back() += part.prefix;
            compiled.matcher.pieces.emplace_back();
        }
    }
    compiled.matcher.matches_anything = compiled.matcher.pieces.size() == 2 &&
                                        compiled.matcher.pieces[0].empty() &&
                                        compiled.matcher.pieces[1].empty();
    return compiled;
}

}  // namespace kelvo::url::detail
