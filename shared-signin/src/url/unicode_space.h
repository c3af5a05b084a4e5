#pragma once

// White space as the sign-in rules see it: the characters with the Unicode White_Space property.
// The byte-order mark (U+FEFF) is not white space.

#include <string_view>

namespace kelvo::signin {

bool is_unicode_white_space(char32_t cp);

// `text` (UTF-8) without the white-space characters at both ends. Trimming stops at any byte
// that does not start a well-formed character, so invalid UTF-8 is never cut into.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace kelvo::signin
