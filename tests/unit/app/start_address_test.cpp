#include "src/main/start_address.h"

#include <gtest/gtest.h>

#include "platform/ui_language.h"
#include "src/main/own_page.h"
#include "src/main/setup.h"

namespace kelvo::app {
namespace {

const std::string kPanel(PANEL_START_URL);

TEST(StartAddress, BuiltInAddressIsThePanelOfThePlatformOrigin) {
    EXPECT_EQ(PANEL_START_URL, "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13");
    EXPECT_TRUE(is_panel_address(PANEL_START_URL));
}

TEST(StartAddress, FirstArgumentRule) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"kelvo-dravix"}, kPanel},
        // Another path, query or port on the panel host is kept exactly as typed.
        {{"kelvo-dravix", "https://app.kelvo.io/app/other?x=1"},
         "https://app.kelvo.io/app/other?x=1"},
        {{"kelvo-dravix", "https://app.kelvo.io:8443/"}, "https://app.kelvo.io:8443/"},
        {{"kelvo-dravix", "HTTPS://APP.Kelvo.IO/App/Dravix"}, "HTTPS://APP.Kelvo.IO/App/Dravix"},
        {{"kelvo-dravix", "https://user:pw@app.kelvo.io/#frag"},
         "https://user:pw@app.kelvo.io/#frag"},
        // Refused: http, relative, other hosts (a look-alike included), no host.
        {{"kelvo-dravix", "http://app.kelvo.io/app/dravix"}, kPanel},
        {{"kelvo-dravix", "/app/dravix"}, kPanel},
        {{"kelvo-dravix", "app.kelvo.io/app/dravix"}, kPanel},
        {{"kelvo-dravix", "https://play.kelvo.io/"}, kPanel},
        {{"kelvo-dravix", "https://app.kelvo.io.evil.example/"}, kPanel},
        {{"kelvo-dravix", "https://evil.example/?https://app.kelvo.io/"}, kPanel},
        {{"kelvo-dravix", "https:"}, kPanel},
        {{"kelvo-dravix", ""}, kPanel},
        // Only the first argument counts.
        {{"kelvo-dravix", "--verbose", "https://app.kelvo.io/app/x"}, kPanel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(no argument)");
        EXPECT_EQ(choose_start_address(c.args), c.expected);
    }
}

TEST(StartAddress, HostIsComparedInItsNormalisedForm) {
    // What the web view would load is what counts: percent-encoded and upper-case hosts that
    // normalise to the panel host pass; a trailing full stop names another host.
    EXPECT_TRUE(is_panel_address("https://%61pp.kelvo.io/"));
    EXPECT_TRUE(is_panel_address("https://app%2Ekelvo%2Eio/"));
    EXPECT_TRUE(is_panel_address("https://APP.KELVO.IO/"));
    EXPECT_FALSE(is_panel_address("https://app.kelvo.io./"));
    EXPECT_FALSE(is_panel_address("https://app.kelvo.io@evil.example/"));
}

TEST(WindowTitle, PersianPrimaryLanguageGivesThePersianName) {
    EXPECT_EQ(window_title_for_language(0x0429), "دراویکس");
    EXPECT_EQ(window_title_for_language(0x0029), "دراویکس");
    EXPECT_EQ(window_title_for_language(0x7C29), "دراویکس");
    EXPECT_EQ(window_title_for_language(0x0409), "Dravix");
    EXPECT_EQ(window_title_for_language(0x0401), "Dravix");
    EXPECT_EQ(window_title_for_language(0x0000), "Dravix");
}

TEST(FirstAddress, HttpPrefixIsCaseSensitive) {
    struct Case {
        std::string text;
        shell::WebviewUrl::Kind kind;
    } cases[] = {
        {"https://app.kelvo.io/app/dravix", shell::WebviewUrl::Kind::External},
        {"http://app.kelvo.io/", shell::WebviewUrl::Kind::External},
        {"HTTPS://app.kelvo.io/", shell::WebviewUrl::Kind::App},
        {"ftp://app.kelvo.io/", shell::WebviewUrl::Kind::App},
        {"", shell::WebviewUrl::Kind::App},
        {"htt", shell::WebviewUrl::Kind::App},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto first = first_address(c.text);
        EXPECT_EQ(first.kind, c.kind);
        EXPECT_EQ(first.value, c.kind == shell::WebviewUrl::Kind::App ? "index.html" : c.text);
    }
}

TEST(FirstAddressDeathTest, UnparsableHttpTextStops) {
    EXPECT_EXIT(first_address("httpx"), testing::ExitedWithCode(1), "^invalid start address");
}

}  // namespace
}  // namespace kelvo::app

namespace kelvo::app {
namespace {

TEST(OwnPanelPage, WindowMainOnTheHttpsPanelHostOnly) {
    struct Case {
        const char* label;
        const char* address;
        bool own;
    } cases[] = {
        {"main", "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13", true},
        {"main", "https://app.kelvo.io:8443/app/dravix", true},  // the port is not compared
        {"main", "https://app.kelvo.io/other#x", true},
        {"main", "http://app.kelvo.io/app/dravix", false},
        {"main", "https://play.kelvo.io/app/dravix", false},
        {"main", "kelvo://localhost/index.html", false},
        {"main", "about:blank", false},
        {"kelvo-battle-1", "https://app.kelvo.io/app/dravix", false},
        {"Main", "https://app.kelvo.io/app/dravix", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.address);
        EXPECT_EQ(is_own_panel_address(c.label, c.address), c.own);
    }
}

}  // namespace
}  // namespace kelvo::app
