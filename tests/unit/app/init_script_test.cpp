#include "src/main/init_script.h"

#include "kelvo/build_config.h"
#include "src/main/desktop_bridge_script.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo::app {
namespace {

using namespace std::string_literals;

TEST(QuoteJsString, Table) {
    struct Case {
        const char* name;
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"empty", "", R"("")"},
        {"double quote", R"(a"b)", R"("a\"b")"},
        {"backslash", R"(a\b)", R"("a\\b")"},
        {"tab, carriage return, line feed", "a\tb\rc\nd", R"("a\tb\rc\nd")"},
        {"NUL", "a\0b"s, R"("a\0b")"},
        // "\0" and a digit would be a legacy octal escape, so that NUL is written in full.
        {"NUL before a digit",
         "\0"s
         "7",
         R"("\u{0}7")"},
        {"other controls", "\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"no-break space", "a\u00a0b", R"("a\u{a0}b")"},
        {"zero-width non-joiner", "\u0645\u200c\u06cc", "\"\u0645\\u{200c}\u06cc\""},
        {"combining mark", "e\u0301", R"("e\u{301}")"},
        {"line and paragraph separators", "\u2028\u2029", R"("\u{2028}\u{2029}")"},
        {"format character", "\ufeff", R"("\u{feff}")"},
        {"private use", "\ue000", R"("\u{e000}")"},
        {"unassigned", "\u0378", R"("\u{378}")"},
        {"unassigned plane 16", "\U0010ffff", R"("\u{10ffff}")"},
        {"space separator other than space", "\u3000", R"("\u{3000}")"},
        {"space and apostrophe", "it's here", R"("it's here")"},
        {"Persian letters", "دراویکس", "\"دراویکس\""},
        {"emoji", "\U0001f4e1", "\"\U0001f4e1\""},
        {"address", "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13",
         R"("https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13")"},
        // Ill-formed UTF-8 never fails: each maximal ill-formed subsequence becomes U+FFFD.
        {"stray byte",
         "a\xff"
         "b",
         "\"a\uFFFDb\""},
        {"truncated sequence", "\xe2\x80", "\"\uFFFD\""},
        {"encoded surrogate", "\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quote_js_string(c.text), c.quoted);
    }
}

constexpr std::string_view kPanel = "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13";

TEST(PageInitScript, MainWindowForm) {
    EXPECT_EQ(page_init_script(kPanel, "fa"),
              "window.__KV_PANEL_URL=\"https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13\";"
              "\nwindow.__KV_BOOT_LANG=\"fa\";\n" +
                  std::string(DESKTOP_BRIDGE_SCRIPT));
}

TEST(PageInitScript, MainWindowWithoutBootLanguageWritesAnEmptyString) {
    EXPECT_EQ(page_init_script(kPanel, ""),
              "window.__KV_PANEL_URL=\"https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13\";"
              "\nwindow.__KV_BOOT_LANG=\"\";\n" +
                  std::string(DESKTOP_BRIDGE_SCRIPT));
}

TEST(PageInitScript, OtherWindowFormSetsNoBootLanguage) {
    EXPECT_EQ(page_init_script(kPanel, std::nullopt),
              "window.__KV_PANEL_URL=\"https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13\";"
              "\n" +
                  std::string(DESKTOP_BRIDGE_SCRIPT));
}

TEST(PageInitScript, PanelAddressIsQuoted) {
    const std::string script = page_init_script(R"(https://app.kelvo.io/a"b\c)", "en");
    EXPECT_TRUE(
        script.starts_with("window.__KV_PANEL_URL=\"https://app.kelvo.io/a\\\"b\\\\c\";\n"
                           "window.__KV_BOOT_LANG=\"en\";\n(function"))
        << script.substr(0, 120);
}

// The build splits the script source where the domain goes and joins it again around the
// configured domain; the result must be the two parts with two line feeds between them.
TEST(DesktopBridgeScript, IsTheTwoPartsWithTheConfiguredDomain) {
    const std::string script(DESKTOP_BRIDGE_SCRIPT);
    // Built by appending: g++ 12 at -O3 reports a false -Wrestrict overlap for a literal
    // prepended to a string.
    const std::string quoted_domain =
        std::string(1, '"').append(kelvo::build::kPlatformDomain).append(1, '"');
    EXPECT_NE(script.find(quoted_domain), std::string::npos);
    EXPECT_EQ(script.find("__KELVO_PLATFORM_DOMAIN__"), std::string::npos);

    const std::string separator = "})();\n\n(function";
    const auto at = script.find(separator);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(script.find(separator, at + 1), std::string::npos);
    EXPECT_TRUE(script.starts_with("(function"));
    EXPECT_TRUE(script.ends_with("})();"));
    EXPECT_NE(script.find("__KELVO_DESKTOP_BRIDGE_INSTALLED__"), std::string::npos);
    EXPECT_GT(script.find("__KV_SCOPE_GUARD__"), at);
}

}  // namespace
}  // namespace kelvo::app
