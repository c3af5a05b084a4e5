#pragma once

// The URL Pattern standard's tokenizer. Internal to platform_url.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::url::detail {

enum class TokenType : std::uint8_t {
    kOpen,           // {
    kClose,          // }
    kRegexp,         // (...)
    kName,           // :name
    kChar,           // any other code point
    kEscapedChar,    // \x
    kOtherModifier,  // ? or +
    kAsterisk,       // *
    kEnd,
    kInvalidChar,  // only under the lenient policy
};

struct Token {
    TokenType type = TokenType::kInvalidChar;
    // Byte offset of the token's first code point in the input.
    std::size_t index = 0;
    // The token's text: the name without ':', the regexp without parentheses, the escaped code
    // point without '\'; points into the tokenized input.
    std::string_view value;
};

enum class TokenizePolicy : std::uint8_t { kStrict, kLenient };

// Splits well-formed UTF-8 into tokens, ending with a kEnd token. Under the strict policy a
// malformed construct is an error (its text says what and where); under the lenient policy it
// becomes a kInvalidChar token.
std::expected<std::vector<Token>, std::string> tokenize(std::string_view input,
                                                        TokenizePolicy policy);

// Whether a code point may start (`first`) or continue a group name: JavaScript identifier
// characters.
bool is_valid_name_code_point(char32_t code_point, bool first);

// Decodes the code point at `at` in well-formed UTF-8; `length` receives its byte length.
char32_t decode_code_point(std::string_view input, std::size_t at, std::size_t& length);

}  // namespace kelvo::url::detail
