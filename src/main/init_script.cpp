/*
 * Turns UTF-8 text into JavaScript source by appending to one growing string. page_init_script
 * joins fixed assignments, quoted values and the bridge script, while quote_js_string offers the
 * same quoting for a single value. Both go through append_quoted, which decodes one character at a
 * time and chooses a short escape, a code point escape or a plain copy. Nothing is kept between
 * calls.
 */
#include "src/main/init_script.h"

#include "src/main/desktop_bridge_script.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

namespace kelvo::app {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_printable_category(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return false;
        case U_SPACE_SEPARATOR:
            // Other space separators, such as U+00A0, look like a plain space, so they are
            // escaped.
            return c == U' ';
        default:
            return true;
    }
}

// Whether the character is written as \u{...}. No printable ASCII character is Grapheme_Extend,
// so the common case needs no property lookup.
bool needs_code_point_escape(UChar32 c) {
    if (c >= 0x20 && c < 0x7F) {
        return false;
    }
    return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || !is_printable_category(c);
}

void append_code_point_escape(std::string& out, UChar32 c) {
    // A 32-bit value has at most eight hexadecimal digits, so to_chars cannot run out of room and
    // its error code needs no check.
    char digits[8];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(c), 16).ptr;
    out += "\\u{";
    out.append(digits, end);
    out += '}';
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

void append_quoted(std::string& out, std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t length = utf8.size();
    out += '"';
    size_t i = 0;
    while (i < length) {
        const size_t start = i;
        UChar32 c = 0;
        // Moves i past the character, or past an ill-formed sequence with c set negative, so the
        // loop advances on bad input too.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += kReplacementCharacter;
            continue;
        }
        switch (c) {
            case U'"':
                out += "\\\"";
                continue;
            case U'\\':
                out += "\\\\";
                continue;
            case U'\t':
                out += "\\t";
                continue;
            case U'\r':
                out += "\\r";
                continue;
            case U'\n':
                out += "\\n";
                continue;
            case 0:
                // i already stands on the byte after the NUL, so this peeks without consuming it;
                // the length test must come first for a NUL that ends the text.
                out += i < length && is_ascii_digit(utf8[i]) ? "\\u{0}" : "\\0";
                continue;
            default:
                break;
        }
        if (needs_code_point_escape(c)) {
            append_code_point_escape(out, c);
        } else {
            // Copies the source bytes just decoded, for example two bytes for U+00E9, without
            // encoding again.
            out.append(utf8.substr(start, i - start));
        }
    }
    out += '"';
}

}  // namespace

std::string quote_js_string(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    append_quoted(out, utf8);
    return out;
}

std::string page_init_script(std::string_view panel_address,
                             std::optional<std::string_view> boot_language) {
    constexpr std::string_view kPanelGlobal = "window.__KV_PANEL_URL=";
    constexpr std::string_view kBootLanguageGlobal = "window.__KV_BOOT_LANG=";
    constexpr std::string_view kLineEnd = ";\n";

    std::string script;
    // The 4 covers the quotes around two values; escapes can exceed the estimate, and the string
    // then grows.
    script.reserve(kPanelGlobal.size() + kBootLanguageGlobal.size() + 2 * kLineEnd.size() +
                   panel_address.size() + boot_language.value_or("").size() + 4 +
                   DESKTOP_BRIDGE_SCRIPT.size());
    script += kPanelGlobal;
    append_quoted(script, panel_address);
    script += kLineEnd;
    if (boot_language) {
        script += kBootLanguageGlobal;
        append_quoted(script, *boot_language);
        script += kLineEnd;
    }
    script += DESKTOP_BRIDGE_SCRIPT;
    return script;
}

}  // namespace kelvo::app
