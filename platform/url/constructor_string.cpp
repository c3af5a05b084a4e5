// The URL Pattern standard's constructor string parser: splits "https://*.kelvo.io/app/*" into
// its components without interpreting the pattern syntax inside them.

#include <cstdint>

#include "platform/url/pattern_init.h"
#include "platform/url/pattern_parser.h"
#include "platform/url/pattern_tokenizer.h"

namespace kelvo::url::detail {
namespace {

enum class State : std::uint8_t {
    kInit,
    kProtocol,
    kAuthority,
    kUsername,
    kPassword,
    kHostname,
    kPort,
    kPathname,
    kSearch,
    kHash,
    kDone,
};

class ConstructorStringParser {
public:
    ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
        : m_input(input), m_tokens(std::move(tokens)) {}

    std::expected<UrlPatternInit, std::string> run();

private:
    const Token& safe_token(std::size_t index) const {
        return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
    }
    bool is_non_special_pattern_char(std::size_t index, char value) const {
        const Token& token = safe_token(index);
        if (token.value.size() != 1 || token.value[0] != value) {
            return false;
        }
        return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
               token.type == TokenType::kInvalidChar;
    }
    bool is_char(char value) const { return is_non_special_pattern_char(m_token_index, value); }
    bool is_search_prefix() const {
        if (is_char('?')) {
            return true;
        }
        if (m_tokens[m_token_index].value != "?") {
            return false;
        }
        if (m_token_index == 0) {
            return true;
        }
        // A '?' after a group or wildcard is its modifier, not the start of the query.
        const TokenType previous = safe_token(m_token_index - 1).type;
        return previous != TokenType::kName && previous != TokenType::kRegexp &&
               previous != TokenType::kClose && previous != TokenType::kAsterisk;
    }
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(m_token_index + 1, '/') &&
               is_non_special_pattern_char(m_token_index + 2, '/');
    }
    std::string make_component_string() const {
        const std::size_t start = safe_token(m_component_start).index;
        const std::size_t end = m_tokens[m_token_index].index;
        return std::string(m_input.substr(start, end - start));
    }
    std::optional<std::string>* slot(State state) {
        switch (state) {
            case State::kProtocol:
                return &m_result.protocol;
            case State::kUsername:
                return &m_result.username;
            case State::kPassword:
                return &m_result.password;
            case State::kHostname:
                return &m_result.hostname;
            case State::kPort:
                return &m_result.port;
            case State::kPathname:
                return &m_result.pathname;
            case State::kSearch:
                return &m_result.search;
            case State::kHash:
                return &m_result.hash;
            default:
                return nullptr;
        }
    }
    void change_state(State new_state, std::size_t skip);
    // Moves on to the path (when `path_may_follow`), query or fragment if the current token
    // begins one.
    void move_to_later_component(bool path_may_follow) {
        if (path_may_follow && is_char('/')) {
            change_state(State::kPathname, 0);
        } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
        } else if (is_char('#')) {
            change_state(State::kHash, 1);
        }
    }
    void rewind() {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }
    void rewind_and_set_state(State state) {
        rewind();
        m_state = state;
    }
    std::expected<void, std::string> compute_protocol_matches_special_scheme();

    std::string_view m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    std::size_t m_component_start = 0;
    std::size_t m_token_index = 0;
    std::size_t m_token_increment = 1;
    std::size_t m_group_depth = 0;
    int m_ipv6_bracket_depth = 0;
    bool m_protocol_matches_special_scheme = false;
    State m_state = State::kInit;
};

void ConstructorStringParser::change_state(State new_state, std::size_t skip) {
    const State s = m_state;
    if (s != State::kInit && s != State::kAuthority && s != State::kDone) {
        *slot(s) = make_component_string();
    }
    if (s != State::kInit && new_state != State::kDone) {
        const bool before_host = s == State::kProtocol || s == State::kAuthority ||
                                 s == State::kUsername || s == State::kPassword;
        const bool before_path = before_host || s == State::kHostname || s == State::kPort;
        if (before_host &&
            (new_state == State::kPort || new_state == State::kPathname ||
             new_state == State::kSearch || new_state == State::kHash) &&
            !m_result.hostname) {
            m_result.hostname = std::string();
        }
        if (before_path && (new_state == State::kSearch || new_state == State::kHash) &&
            !m_result.pathname) {
            m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
        }
        if ((before_path || s == State::kPathname) && new_state == State::kHash &&
            !m_result.search) {
            m_result.search = std::string();
        }
    }
    m_state = new_state;
    m_token_index += skip;
    m_component_start = m_token_index;
    m_token_increment = 0;
}

std::expected<void, std::string>
ConstructorStringParser::compute_protocol_matches_special_scheme() {
    const std::string protocol = make_component_string();
    auto compiled =
        compile_component(protocol, PatternOptions{}, canonicalize_protocol, "protocol");
    if (!compiled) {
        return std::unexpected(compiled.error());
    }
    m_protocol_matches_special_scheme = matches_special_scheme(compiled->matcher);
    return {};
}

std::expected<UrlPatternInit, std::string> ConstructorStringParser::run() {
    while (m_token_index < m_tokens.size()) {
        m_token_increment = 1;
        if (m_tokens[m_token_index].type == TokenType::kEnd) {
            if (m_state == State::kInit) {
                // No protocol was found: a relative pattern, starting with whichever component
                // its first character introduces.
                rewind();
                if (is_char('#')) {
                    change_state(State::kHash, 1);
                } else if (is_search_prefix()) {
                    change_state(State::kSearch, 1);
                } else {
                    change_state(State::kPathname, 0);
                }
                m_token_index += m_token_increment;
                continue;
            }
            if (m_state == State::kAuthority) {
                // No '@': the authority is the host alone.
                rewind_and_set_state(State::kHostname);
                m_token_index += m_token_increment;
                continue;
            }
            change_state(State::kDone, 0);
            break;
        }
        if (m_tokens[m_token_index].type == TokenType::kOpen) {
            // Component boundaries inside "{...}" do not count.
            ++m_group_depth;
            m_token_index += m_token_increment;
            continue;
        }
        if (m_group_depth > 0) {
            if (m_tokens[m_token_index].type == TokenType::kClose) {
                --m_group_depth;
            } else {
                m_token_index += m_token_increment;
                continue;
            }
        }
        switch (m_state) {
            case State::kInit:
                if (is_char(':')) {
                    rewind_and_set_state(State::kProtocol);
                }
                break;
            case State::kProtocol:
                if (is_char(':')) {
                    if (auto computed = compute_protocol_matches_special_scheme(); !computed) {
                        return std::unexpected(computed.error());
                    }
                    State next = State::kPathname;
                    std::size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next = State::kAuthority;
                        skip = 3;
                    } else if (m_protocol_matches_special_scheme) {
                        next = State::kAuthority;
                    }
                    change_state(next, skip);
                }
                break;
            case State::kAuthority:
                if (is_char('@')) {
                    rewind_and_set_state(State::kUsername);
                } else if (is_char('/') || is_search_prefix() || is_char('#')) {
                    rewind_and_set_state(State::kHostname);
                }
                break;
            case State::kUsername:
                if (is_char(':')) {
                    change_state(State::kPassword, 1);
                } else if (is_char('@')) {
                    change_state(State::kHostname, 1);
                }
                break;
            case State::kPassword:
                if (is_char('@')) {
                    change_state(State::kHostname, 1);
                }
                break;
            case State::kHostname:
                if (is_char('[')) {
                    ++m_ipv6_bracket_depth;
                } else if (is_char(']')) {
                    --m_ipv6_bracket_depth;
                } else if (is_char(':') && m_ipv6_bracket_depth == 0) {
                    change_state(State::kPort, 1);
                } else {
                    move_to_later_component(true);
                }
                break;
            case State::kPort:
                move_to_later_component(true);
                break;
            case State::kPathname:
                move_to_later_component(false);
                break;
            case State::kSearch:
                if (is_char('#')) {
                    change_state(State::kHash, 1);
                }
                break;
            case State::kHash:
            case State::kDone:
                break;
        }
        m_token_index += m_token_increment;
    }
    if (m_result.hostname && !m_result.port) {
        // A pattern that names a host but no port means the scheme's default port, as an
        // address that names no port does.
        m_result.port = std::string();
    }
    return std::move(m_result);
}

}  // namespace

std::expected<UrlPatternInit, std::string> parse_constructor_string(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::kLenient);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace kelvo::url::detail
