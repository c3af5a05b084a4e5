#pragma once

// The user's UI language as a Windows language identifier (LANGID): the primary language in the
// low 10 bits, the sublanguage above them. On Windows it is GetUserDefaultUILanguage; on Linux it
// is read from the first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty;
// "C" and "POSIX" count as English.

#include <cstdint>
#include <string_view>

namespace kelvo::platform {

inline constexpr std::uint16_t kLangNeutral = 0x00;
inline constexpr std::uint16_t kLangArabic = 0x01;
inline constexpr std::uint16_t kLangEnglish = 0x09;
inline constexpr std::uint16_t kLangPersian = 0x29;

// The primary language id of a language code such as "fa", "en_GB.UTF-8" or "pt-BR"; 0 when the
// code is not known.
std::uint16_t primary_language_of(std::string_view locale);

// The user's UI language id, with SUBLANG_DEFAULT as sublanguage. English when nothing is set.
std::uint16_t user_default_ui_language();

}  // namespace kelvo::platform
