/*
 * Checks the text steps that build the hand-off address: trimming white space, reducing an address
 * to its path, and percent-encoding. session_url() encodes both of its values, and its caller
 * normalizes the next path beforehand.
 */
#include "shared-signin/src/url/handoff_address.h"
#include "shared-signin/src/url/next_path.h"
#include "shared-signin/src/url/unicode_space.h"

#include "kelvo/build_config.h"

#include <gtest/gtest.h>

namespace kelvo::signin {
namespace {

TEST(PercentEncodeComponent, KeepsUnreservedBytesOnly) {
    // Encoding works on bytes, so a two-byte letter becomes two escapes, with upper-case digits.
    // The last row passes its length because the text starts with a zero byte, which would
    // otherwise end it.
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {" ", "%20"},
        {"\xc3\xa9", "%C3%A9"},
        {"/", "%2F"},
        {"~", "~"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b=c&d?e#f%", "a%2Bb%3Dc%26d%3Fe%23f%25"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percent_encode_component(c.text), c.encoded);
    }
}

TEST(NormalizeNextPath, KeepsPathQueryAndFragment) {
    // The scheme and host are cut off, and a query or fragment straight after the host gets a "/"
    // in front. Several leading slashes shrink to one, because browsers read a path starting with
    // "//" as another host.
    struct Case {
        std::string address;
        std::string path;
    } cases[] = {
        {"https://app.kelvo.io:8443/app/x?y=1#top", "/app/x?y=1#top"},
        {"app.kelvo.io?y=1", "/?y=1"},
        {"app.kelvo.io#frag", "/#frag"},
        {"https://app.kelvo.io", "/"},
        {"///x", "/x"},
        {"https:////evil.example/x", "/evil.example/x"},
        {" \t\n", "/"},
        {"", "/"},
        {"a/b", "/b"},
        {"  /app/dravix?standalone=1  ", "/app/dravix?standalone=1"},
        {"https://user:pw@host/p", "/p"},
        {"//", "/"},
        {"x://y://z/w", "/z/w"},  // only the first "://" is dropped
        {"\xe3\x80\x80/p\xe3\x80\x80", "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(normalize_next_path(c.address), c.path);
    }
}

TEST(SessionUrl, EncodesTicketAndPath) {
    EXPECT_EQ(session_url("https://app.example", "", ""),
              "https://app.example/api/sso/session?ticket=&next=");
    EXPECT_EQ(
        session_url("https://app.example", "t k/1", normalize_next_path("https://h/app/x?y=1")),
        "https://app.example/api/sso/session?ticket=t%20k%2F1&next=%2Fapp%2Fx%3Fy%3D1");
    // Without an origin argument the built-in platform origin is used.
    EXPECT_EQ(session_url("", ""),
              std::string(kelvo::build::kPlatformOrigin) + "/api/sso/session?ticket=&next=");
}

TEST(UnicodeWhiteSpace, TrimsWhiteSpaceButNotTheByteOrderMark) {
    EXPECT_EQ(trim_unicode_white_space(" \t\r\n\v\f a b \xc2\x85\xe2\x80\xa8"), "a b");
    EXPECT_EQ(trim_unicode_white_space("\xEF\xBB\xBF"
                                       "a"),
              "\xEF\xBB\xBF"
              "a");
    EXPECT_EQ(trim_unicode_white_space("\xe2\x80\x8b"
                                       "a"),
              "\xe2\x80\x8b"
              "a");  // zero width
    // A lone 0xA0 byte is not the no-break space, which is 0xC2 0xA0 in UTF-8. The plain space at
    // the end is still trimmed.
    EXPECT_EQ(trim_unicode_white_space("\xa0"
                                       "a\x80 "),
              "\xa0"
              "a\x80");  // stray bytes stay
    EXPECT_EQ(trim_unicode_white_space("   "), "");
}

}  // namespace
}  // namespace kelvo::signin
