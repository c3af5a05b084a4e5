#pragma once

// Keyboard accelerators of menu items, as pages write them: modifier words and one key joined by
// "+", such as "CmdOrCtrl+Shift+S", "Alt+F4" or "Ctrl+Plus".

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kelvo::shell {

// Modifier bits of an accelerator.
enum AcceleratorModifier : std::uint8_t {
    kModControl = 1 << 0,
    kModShift = 1 << 1,
    kModAlt = 1 << 2,
    kModSuper = 1 << 3,
};

struct Accelerator {
    std::uint8_t modifiers = 0;
    // The key as GDK names it ("s", "F4", "plus", "Page_Up"), one of the keys listed below.
    std::string key;

    bool operator==(const Accelerator&) const = default;
};

// Reads an accelerator text. Words are matched without regard to case and joined by "+", with no
// blanks; every word but the last is a modifier, the last one is the key:
//  - modifiers: "Ctrl" or "Control"; "CmdOrCtrl", "CommandOrControl" and "Primary" (the Control
//    key here); "Cmd", "Command", "Super" and "Meta" (the Super key); "Alt" and "Option";
//    "Shift". Each at most once, however it is spelled.
//  - keys: a letter or a digit; "F1" to "F24"; one of the characters - = , . / ; ' [ ] \ `;
//    "Plus", "Space", "Tab", "Backspace", "Delete", "Insert", "Enter" or "Return", "Escape" or
//    "Esc", "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown".
// A text that is not of this form is an error that says what is wrong with it.
// Pure; any thread.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// The accelerator in GTK's notation: "<Control><Shift>s".
std::string gtk_accelerator_text(const Accelerator& accelerator);

}  // namespace kelvo::shell
