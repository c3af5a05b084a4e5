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

// Vectors whose expected host differs on purpose. The vectors follow the current UTS 46 tables;
// the parser follows the system's ICU (Unicode 15.0 tables), which the web view uses as well, so
// that host checks name the host the web view will load. The current tables map U+1E9E LATIN
// CAPITAL LETTER SHARP S to "\u00DF" where ICU gives "ss", and accept five characters that ICU
// refuses, as the web view does (a null host: the address does not parse).
struct ExpectedOverride {
    const char* input;
    const char* host;
};
constexpr ExpectedOverride kWebViewIdnaOverrides[] = {
    {"\u1E9E.com", "ss.com"},       {"\u1E9E.foo.com", "ss.foo.com"},
    {"look\u180Eout.net", nullptr},  // MONGOLIAN VOWEL SEPARATOR, ignored by later tables
    {"look\u206Bout.net", nullptr},  // ACTIVATE SYMMETRIC SWAPPING, ignored by later tables
    {"\u04C0.com", nullptr},         // PALOCHKA, mapped to U+04CF by later tables
    {"\u2183.com", nullptr},         // ROMAN NUMERAL REVERSED ONE HUNDRED, mapped to U+2184
    {"\U0002F868.com", nullptr},     // a CJK compatibility ideograph, mapped to U+36FC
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
        SCOPED_TRACE("input <" + input + ">");
        bool ok = true;
        const ExpectedOverride* override_of = nullptr;
        for (const ExpectedOverride& o : kWebViewIdnaOverrides) {
            override_of = input == o.input ? &o : override_of;
        }
        const bool refused =
            override_of != nullptr ? override_of->host == nullptr : c["output"].is_null();
        for (const char* scheme : {"https://", "ftp://"}) {
            const auto url = parse_url(std::string(scheme) + input + "/x");
            if (refused) {
                EXPECT_FALSE(url.has_value())
                    << scheme << " parsed as " << (url ? url->href() : "");
                ok = ok && !url;
            } else {
                const std::string expected =
                    override_of != nullptr ? override_of->host : c["output"].get<std::string>();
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
        overridden += override_of != nullptr ? 1 : 0;
    }
    std::cout << "[ wpt      ] toascii.json: " << (checked - failed) << " of " << checked
              << " cases passed, " << overridden << " of them against the web view's mapping\n";
}

}  // namespace
}  // namespace kelvo::url
