#include "shell/core/accelerator.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string_view>

namespace kelvo::shell {
namespace {

struct Case {
    std::string_view text;
    std::string_view gtk;  // empty: refused
};

constexpr Case kCases[] = {
    {"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
    {"commandorcontrol+q", "<Control>q"},
    {"Ctrl+Alt+Delete", "<Control><Alt>Delete"},
    {"Shift+Ctrl+Z", "<Control><Shift>z"},
    {"Alt+F4", "<Alt>F4"},
    {"F24", "F24"},
    {"Super+Space", "<Super>space"},
    {"Cmd+Option+I", "<Alt><Super>i"},
    {"Ctrl+Plus", "<Control>plus"},
    {"Ctrl+-", "<Control>minus"},
    {"Ctrl+=", "<Control>equal"},
    {"Ctrl+\\", "<Control>backslash"},
    {"Shift+PageDown", "<Shift>Page_Down"},
    {"Esc", "Escape"},
    {"Primary+0", "<Control>0"},
    // refused
    {"", ""},
    {"Ctrl+", ""},
    {"+S", ""},
    {"Ctrl++", ""},
    {"Ctrl+Shift", ""},
    {"Ctrl+Control+S", ""},
    {"CmdOrCtrl+Ctrl+S", ""},
    {"Hyper+S", ""},
    {"Ctrl+SS", ""},
    {"F0", ""},
    {"F25", ""},
    {"F01", ""},
    {"Ctrl + S", ""},
    {"S+Ctrl", ""},
    {"Ctrl+\xc3\xa9", ""},
};

TEST(Accelerator, TextsReadAsGtkAcceleratorsOrAreRefusedWithAReason) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parse_accelerator(c.text);
        if (c.gtk.empty()) {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_TRUE(parsed.error().starts_with("invalid accelerator \"")) << parsed.error();
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        const std::string gtk = gtk_accelerator_text(*parsed);
        EXPECT_EQ(gtk, c.gtk);
        // GTK itself must read what we hand it as a real key.
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(gtk.c_str(), &key, &modifiers);
        EXPECT_NE(key, 0u) << gtk;
    }
}

TEST(Accelerator, ErrorsSayWhatIsWrong) {
    EXPECT_EQ(parse_accelerator("Ctrl+Shift").error(),
              "invalid accelerator \"Ctrl+Shift\": it has no key after its modifiers");
    EXPECT_EQ(parse_accelerator("Hyper+S").error(),
              "invalid accelerator \"Hyper+S\": \"Hyper\" is not a modifier");
    EXPECT_EQ(parse_accelerator("Ctrl+Shift+Ctrl+S").error(),
              "invalid accelerator \"Ctrl+Shift+Ctrl+S\": a modifier is given twice");
}

}  // namespace
}  // namespace kelvo::shell
