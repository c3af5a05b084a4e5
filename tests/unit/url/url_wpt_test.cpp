// The web-platform-tests vectors for the URL parser and for domain to ASCII.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "platform/url/url.h"
#include "wpt_json.h"

namespace kelvo::url {
namespace {

using nlohmann::json;

std::string describe(const json& c) {
    std::string base =
        c.contains("base") && c["base"].is_string() ? c["base"].get<std::string>() : "(none)";
    return "input <" + c["input"].get<std::string>() + "> base <" + base + ">";
}

std::expected<Url, UrlError> parse_case(const json& c) {
    if (c.contains("base") && c["base"].is_string()) {
        auto base = parse_url(c["base"].get<std::string>());
        if (!base) {
            return std::unexpected(base.error());
        }
        return parse_url(c["input"].get<std::string>(), &*base);
    }
    return parse_url(c["input"].get<std::string>());
}

// Every case of urltestdata.json: failures must fail, and every field the vector gives must
// match the standard's getters.
TEST(UrlWpt, UrlTestData) {
    const json cases = test::load_wpt_json("urltestdata.json");
    ASSERT_TRUE(cases.is_array());
    int checked = 0;
    int failed = 0;
    for (const json& c : cases) {
        if (!c.is_object()) {
            continue;  // comments
        }
        ++checked;
        SCOPED_TRACE(describe(c));
        const auto url = parse_case(c);
        bool ok = true;
        if (c.value("failure", false)) {
            EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->href() : "");
            ok = !url.has_value();
        } else if (!url) {
            ADD_FAILURE() << "did not parse: " << url.error().message;
            ok = false;
        } else {
            const auto check = [&](const char* field, const std::string& actual) {
                if (c.contains(field)) {
                    EXPECT_EQ(actual, c[field].get<std::string>()) << field;
                    ok = ok && actual == c[field].get<std::string>();
                }
            };
            check("href", url->href());
            check("origin", url->origin());
            check("protocol", url->protocol());
            check("username", url->username());
            check("password", url->password());
            check("host", url->host());
            check("hostname", url->hostname());
            check("port", url->port_text());
            check("pathname", url->pathname());
            check("search", url->search());
            check("hash", url->hash());
        }
        failed += ok ? 0 : 1;
    }
    std::cout << "[ wpt      ] urltestdata.json: " << (checked - failed) << " of " << checked
              << " cases passed\n";
}

// Vectors whose expected host differs on purpose. The vectors follow the current UTS 46 tables,
// which map U+1E9E LATIN CAPITAL LETTER SHARP S to "\u00DF"; the system's ICU, which the web view
// uses as well, maps it to "ss". Host checks must name the host the web view will load, so the
// parser keeps the system's mapping for it.
struct ExpectedOverride {
    const char* input;
    const char* host;
};
constexpr ExpectedOverride kWebViewIdnaOverrides[] = {
    {"\u1E9E.com", "ss.com"},
    {"\u1E9E.foo.com", "ss.foo.com"},
};

// toascii.json, through the host parser of special addresses as the browsers' harness does.
TEST(UrlWpt, ToAscii) {
    const json cases = test::load_wpt_json("toascii.json");
    ASSERT_TRUE(cases.is_array());
    int checked = 0;
    int failed = 0;
    int overridden = 0;
    for (const json& c : cases) {
        if (!c.is_object()) {
            continue;
        }
        ++checked;
        const std::string input = c["input"].get<std::string>();
        for (const ExpectedOverride& o : kWebViewIdnaOverrides) {
            overridden += (input == o.input) ? 1 : 0;
        }
        SCOPED_TRACE("input <" + input + ">");
        bool ok = true;
        for (const char* scheme : {"https://", "ftp://"}) {
            const auto url = parse_url(std::string(scheme) + input + "/x");
            if (c["output"].is_null()) {
                EXPECT_FALSE(url.has_value())
                    << scheme << " parsed as " << (url ? url->href() : "");
                ok = ok && !url;
            } else {
                std::string expected = c["output"].get<std::string>();
                for (const ExpectedOverride& o : kWebViewIdnaOverrides) {
                    if (input == o.input) {
                        expected = o.host;
                    }
                }
                if (!url) {
                    ADD_FAILURE() << scheme << " did not parse: " << url.error().message;
                    ok = false;
                    continue;
                }
                EXPECT_EQ(url->host(), expected) << scheme;
                EXPECT_EQ(url->hostname(), expected) << scheme;
                EXPECT_EQ(url->pathname(), "/x") << scheme;
                EXPECT_EQ(url->href(), std::string(scheme) + expected + "/x") << scheme;
                ok = ok && url->host() == expected;
            }
        }
        failed += ok ? 0 : 1;
    }
    std::cout << "[ wpt      ] toascii.json: " << (checked - failed) << " of " << checked
              << " cases passed, " << overridden << " of them against the web view's mapping\n";
}

}  // namespace
}  // namespace kelvo::url
