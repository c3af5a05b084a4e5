/*
 * Turns the accelerator text a page writes into modifier bits plus a GDK key name, and writes that
 * pair out again in GTK's notation. parse_accelerator walks the text from left to right, one
 * "+"-separated word at a time. Words with a "+" after them are looked up among the modifiers; the
 * last word goes to key_name, which tries a single letter or digit, then the key table, then the
 * function keys. Refusals are built by `refused`, so the message quotes the whole text and not
 * just the bad word.
 */
#include "shell/core/accelerator.h"

#include <array>
#include <optional>

namespace kelvo::shell {
namespace {

// A row of either table below. `text` has to be written in lower case, because the comparison
// folds the page's word and not the table's.
struct Word {
    std::string_view text;
    std::string_view value;  // a GDK key name, or empty for a modifier
    std::uint8_t modifier = 0;
};

// Spellings of one modifier share a bit, which is how "Ctrl+Control+S" is recognised as naming the
// same modifier twice.
constexpr std::array kModifierWords{
    Word{"ctrl", {}, kModControl},      Word{"control", {}, kModControl},
    Word{"cmdorctrl", {}, kModControl}, Word{"commandorcontrol", {}, kModControl},
    Word{"primary", {}, kModControl},   Word{"cmd", {}, kModSuper},
    Word{"command", {}, kModSuper},     Word{"super", {}, kModSuper},
    Word{"meta", {}, kModSuper},        Word{"alt", {}, kModAlt},
    Word{"option", {}, kModAlt},        Word{"shift", {}, kModShift},
};

// The values end up unchanged in Accelerator::key, so their case matters: "Page_Up", not
// "page_up". "plus" needs a word because the "+" sign itself is taken as the separator.
constexpr std::array kKeyWords{
    Word{"plus", "plus"},      Word{"space", "space"},
    Word{"tab", "Tab"},        Word{"backspace", "BackSpace"},
    Word{"delete", "Delete"},  Word{"insert", "Insert"},
    Word{"enter", "Return"},   Word{"return", "Return"},
    Word{"escape", "Escape"},  Word{"esc", "Escape"},
    Word{"up", "Up"},          Word{"down", "Down"},
    Word{"left", "Left"},      Word{"right", "Right"},
    Word{"home", "Home"},      Word{"end", "End"},
    Word{"pageup", "Page_Up"}, Word{"pagedown", "Page_Down"},
    Word{"-", "minus"},        Word{"=", "equal"},
    Word{",", "comma"},        Word{".", "period"},
    Word{"/", "slash"},        Word{";", "semicolon"},
    Word{"'", "apostrophe"},   Word{"[", "bracketleft"},
    Word{"]", "bracketright"}, Word{"\\", "backslash"},
    Word{"`", "grave"},
};

// Folds ASCII letters without asking the locale; other bytes, such as those of UTF-8 sequences,
// pass through as they are.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `lower` must already be in lower case: an upper-case letter in it could never match.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

// The pointer leads into the constant table that was passed in, so it stays valid after the call;
// null means no match.
template <std::size_t N>
const Word* find_word(const std::array<Word, N>& words, std::string_view text) {
    for (const auto& word : words) {
        if (equals_ignoring_case(text, word.text)) {
            return &word;
        }
    }
    return nullptr;
}

// "F1" to "F24", as GDK names them.
std::optional<std::string> function_key(std::string_view text) {
    // Three characters at most leave two digits for the number, so the sum below cannot overflow.
    if (text.size() < 2 || text.size() > 3 || ascii_lower(text[0]) != 'f') {
        return std::nullopt;
    }
    int number = 0;
    for (char c : text.substr(1)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    // The first test refuses leading zeros: "F04" would otherwise count as 4 and be handed on
    // under a name GDK does not use. "F25" fails the upper bound.
    if (text[1] == '0' || number < 1 || number > 24) {
        return std::nullopt;
    }
    // The capital is put back, so "f5" gives "F5".
    return "F" + std::string(text.substr(1));
}

// Letters come first and are folded, so "S" and "s" give the same key and a lone "f" is the
// letter. A single punctuation mark falls through to the table.
std::optional<std::string> key_name(std::string_view text) {
    if (text.size() == 1) {
        const char c = text[0];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            return std::string(1, ascii_lower(c));
        }
    }
    if (const Word* word = find_word(kKeyWords, text)) {
        return std::string(word->value);
    }
    return function_key(text);
}

std::unexpected<std::string> refused(std::string_view text, std::string_view why) {
    std::string message = "invalid accelerator \"";
    message += text;
    message += "\": ";
    message += why;
    return std::unexpected(std::move(message));
}

}  // namespace

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
    if (text.empty()) {
        return refused(text, "it is empty");
    }
    Accelerator accelerator;
    std::size_t start = 0;
    while (true) {
        // For "Ctrl+Shift+S" the signs are found at 4 and 10, so the words start at 0, 5 and 11.
        const std::size_t plus = text.find('+', start);
        const std::string_view word = text.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        // Catches a leading, doubled or trailing sign. In "Ctrl+" the second round starts at 5,
        // the length of the text, where substr still answers an empty view instead of throwing.
        if (word.empty()) {
            return refused(
                text, "a word between the \"+\" signs is missing (write \"Plus\" for the + key)");
        }
        if (plus == std::string_view::npos) {
            auto key = key_name(word);
            if (!key) {
                // Tells "Ctrl+Shift", where a key was forgotten, from a last word that is simply
                // unknown.
                if (find_word(kModifierWords, word) != nullptr) {
                    return refused(text, "it has no key after its modifiers");
                }
                // Appended, not prepended: g++ 12 at -O3 reports a false -Wrestrict overlap
                // for a literal put in front of a string.
                return refused(text, std::string(1, '"').append(word).append("\" is not a key"));
            }
            accelerator.key = std::move(*key);
            return accelerator;
        }
        const Word* modifier = find_word(kModifierWords, word);
        if (modifier == nullptr) {
            return refused(text, std::string(1, '"').append(word).append("\" is not a modifier"));
        }
        if ((accelerator.modifiers & modifier->modifier) != 0) {
            return refused(text, "a modifier is given twice");
        }
        accelerator.modifiers |= modifier->modifier;
        start = plus + 1;
    }
}

// The order of the modifiers is fixed here, whatever order the page used: "Shift+Ctrl+S" and
// "Ctrl+Shift+S" both give "<Control><Shift>s".
std::string gtk_accelerator_text(const Accelerator& accelerator) {
    std::string out;
    if ((accelerator.modifiers & kModControl) != 0) {
        out += "<Control>";
    }
    if ((accelerator.modifiers & kModShift) != 0) {
        out += "<Shift>";
    }
    if ((accelerator.modifiers & kModAlt) != 0) {
        out += "<Alt>";
    }
    if ((accelerator.modifiers & kModSuper) != 0) {
        out += "<Super>";
    }
    out += accelerator.key;
    return out;
}

}  // namespace kelvo::shell
