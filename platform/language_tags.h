#pragma once

// The user's UI languages as language tags ("fa-IR", "en"), for the languages a web view asks
// pages in and checks spelling in. Read from LANGUAGE (a colon-separated priority list) when it is
// set and names a language; otherwise from the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty. "C" and "POSIX" name no language.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

// The language tag of one locale name such as "fa_IR.UTF-8", "en_GB@euro", "pt-BR" or "de": a
// language of two or three letters in lower case, then "-" and a region of two letters in upper
// case or three digits when the name has one. Nothing for "C", "POSIX" and names that are not a
// language.
std::optional<std::string> language_tag_of(std::string_view locale);

// The user's UI languages, most wanted first and without repeats; a tag with a region is followed
// by its bare language unless that comes later anyway. {"en-US"} when none is set.
std::vector<std::string> user_ui_language_tags();

}  // namespace kelvo::platform
