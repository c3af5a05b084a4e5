#pragma once

// Conversions between this program's UTF-8 text and the UTF-16 of the Windows API. Windows only.

#include <string>
#include <string_view>

namespace kelvo::platform {

// `text` as UTF-16. Bytes that are not UTF-8 become U+FFFD.
std::wstring wide_of(std::string_view text);

// `text` as UTF-8. An unpaired surrogate is kept as its own three-byte form, so the result is
// not valid UTF-8 exactly when `text` was not valid UTF-16 (is_valid_utf8 refuses surrogates).
std::string narrow_of(std::wstring_view text);

// The display text of a Windows error code: the system's message and the code.
std::string windows_error_text(unsigned long code);

}  // namespace kelvo::platform
