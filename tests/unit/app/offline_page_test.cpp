#include "src/main/offline_page.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kelvo::app {
namespace {

TEST(EscapeHtml, Table) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view escaped;
    };
    const Case cases[] = {
        {"ampersand", "a&b", "a&amp;b"},
        {"angle brackets", "<i>", "&lt;i&gt;"},
        {"double quote", R"("x")", "&quot;x&quot;"},
        // "&" goes first, so an entity in the text is shown as the characters it is made of.
        {"entity text", "&lt;", "&amp;lt;"},
        {"apostrophe and Persian unchanged", "دراویکس's", "دراویکس's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escape_html(c.text), c.escaped);
    }
}

TEST(ShouldShowOfflinePage, OnlyFailuresOtherThanCancellation) {
    EXPECT_FALSE(should_show_offline_page(true, 0));
    EXPECT_FALSE(should_show_offline_page(true, 7));
    EXPECT_FALSE(should_show_offline_page(false, 14));
    EXPECT_TRUE(should_show_offline_page(false, 0));
    EXPECT_TRUE(should_show_offline_page(false, 7));
    EXPECT_TRUE(should_show_offline_page(false, 13));
}

// Positions of `parts` in `page`, each searched after the one before; npos when one is missing.
std::vector<size_t> positions_in_order(const std::string& page,
                                       const std::vector<std::string>& parts) {
    std::vector<size_t> found;
    size_t from = 0;
    for (const auto& part : parts) {
        const size_t at = page.find(part, from);
        found.push_back(at);
        if (at == std::string::npos) {
            break;
        }
        from = at + part.size();
    }
    return found;
}

TEST(OfflinePage, HoldsItsPartsInOrder) {
    const std::string page = offline_page_html({"دراویکس", "https://app.kelvo.io/app/dravix"}, 7);
    const std::vector<std::string> parts = {
        "<!doctype html>",
        "<html lang=\"fa\" dir=\"rtl\">",
        "<head>",
        "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">",
        "<title>دراویکس</title>",
        "<style>",
        "font-family:Vazirmatn,\"Segoe UI\",Tahoma,sans-serif",
        "</style>",
        "</head>",
        "<body>",
        "<main>",
        "<div style=\"font-size:44px\">\U0001F4E1</div>",
        "<h1>دراویکس</h1>",
        "<p>به کارسازِ کلوو دسترسی نیست. پیوندِ اینترنت را بررسی کنید؛ هر ده ثانیه خودمان دوباره "
        "میکوشیم.</p>",
        "<p class=\"en\">The Kelvo server cannot be reached. Check the internet connection — we "
        "retry every 10 seconds.</p>",
        "<button id=\"r\">دوباره بکوش · Retry</button>",
        "<small>کدِ خطا · error 7</small>",
        "</main>",
        "<script>",
        "location.replace(U)",
        "setInterval(go,10000)",
        "</script>",
        "</body>",
        "</html>",
    };
    const auto found = positions_in_order(page, parts);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_NE(found[i], std::string::npos) << "missing or out of order: " << parts[i];
    }
    EXPECT_TRUE(page.starts_with("<!doctype html>"));
}

TEST(OfflinePage, HeadingAndStatusAreShownAsText) {
    const std::string page = offline_page_html({R"(A&B <i>"x"</i> &lt;)", "https://a/"}, -3);
    const std::string heading = "A&amp;B &lt;i&gt;&quot;x&quot;&lt;/i&gt; &amp;lt;";
    EXPECT_NE(page.find("<title>" + heading + "</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>" + heading + "</h1>"), std::string::npos);
    EXPECT_NE(page.find("<small>کدِ خطا · error -3</small>"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
}

// The script's U must hold exactly the retry address, and nothing in the address may end the
// script element or start a comment in it. The literal is read back as a JSON string, which for
// the escapes the page uses has the same value as the JavaScript literal.
TEST(OfflinePage, ScriptHoldsTheRetryAddressExactly) {
    const std::string addresses[] = {
        "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13",
        "https://app.kelvo.io/x?a=\"1\"&b='2'\\</script><script>alert(1)</script><!--"
        "\u2028\u2029\n\t&amp;",
        "",
    };
    for (const auto& address : addresses) {
        SCOPED_TRACE(address);
        const std::string page = offline_page_html({"Dravix", address}, 12);
        const size_t open = page.find("<script>");
        ASSERT_NE(open, std::string::npos);
        const size_t body = open + std::string_view("<script>").size();
        const size_t close = page.find("</script>", body);
        ASSERT_NE(close, std::string::npos);
        const std::string script = page.substr(body, close - body);
        EXPECT_EQ(script.find('<'), std::string::npos) << script;
        EXPECT_NE(script.find("setInterval(go,10000)"), std::string::npos);

        const std::string assignment = "var U=";
        const size_t value = script.find(assignment);
        ASSERT_NE(value, std::string::npos);
        const size_t start = value + assignment.size();
        const size_t end = script.find(";\n", start);
        ASSERT_NE(end, std::string::npos);
        const auto literal = nlohmann::json::parse(script.substr(start, end - start));
        ASSERT_TRUE(literal.is_string());
        EXPECT_EQ(literal.get<std::string>(), address);
    }
}

}  // namespace
}  // namespace kelvo::app
