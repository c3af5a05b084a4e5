#pragma once

// The script that every window of the shell runs in its main frame at the start of every page
// load, before the page's own scripts: the page globals that say where the window's panel lives
// (and, in window "main", which language the installer chose), then the desktop bridge script.

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::app {

// Writes `utf8` as a double-quoted JavaScript string literal whose value is the text itself.
//
// A double quote and a backslash get a backslash; tab, carriage return, line feed and NUL become
// \t, \r, \n and \0 (NUL becomes \u{0} when a digit follows it, since "\0" and a digit would read
// as a legacy octal escape). Characters with the Grapheme_Extend property and characters that are
// not printable (general categories Cc, Cf, Cs, Co, Cn, Zl, Zp, and Zs other than U+0020) become
// \u{...} with the code point in lower-case hexadecimal without leading zeros. Everything else,
// the space, the apostrophe and printable non-ASCII letters included, is copied unchanged.
//
// Ill-formed UTF-8 is not an error: each maximal ill-formed subsequence is written as U+FFFD, so
// the literal is always well-formed. Any thread may call it.
std::string quote_js_string(std::string_view utf8);

// The init script of a window: "window.__KV_PANEL_URL=" with the quoted panel address, ";" and a
// line feed; with a boot language (also an empty one: window "main") then
// "window.__KV_BOOT_LANG=" with the quoted language, ";" and a line feed; then
// DESKTOP_BRIDGE_SCRIPT, with nothing between and nothing after. Without a boot language it is the
// form for the further panel windows, which do not set __KV_BOOT_LANG.
std::string page_init_script(std::string_view panel_address,
                             std::optional<std::string_view> boot_language);

}  // namespace kelvo::app
