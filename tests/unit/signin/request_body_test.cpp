/*
 * Checks what the sign-in client sends and the settings it sends it with. Bodies are written as
 * compact JSON with sorted keys, or not at all if a text is not UTF-8. Header values are screened
 * for control bytes, and a client whose options are refused is replaced by one with fallback
 * options.
 */
#include "shared-signin/src/net/http_client.h"
#include "shared-signin/src/net/json_reply.h"

#include <gtest/gtest.h>

namespace kelvo::signin {
namespace {

TEST(RequestBody, IsCompactWithKeysInByteOrder) {
    nlohmann::json body;
    body["refreshToken"] = json_text_value("r");
    // The keys are set out of order on purpose: the output must follow their bytes, so Z (0x5A)
    // comes before e (0x65).
    body["everywhere"] = true;
    body["Zeta"] = 1;
    body["\xc3\xa9"] = 2;  // a byte above 127 sorts after every ASCII key
    EXPECT_EQ(compact_json_body(body),
              "{\"Zeta\":1,\"everywhere\":true,\"refreshToken\":\"r\",\"\xc3\xa9\":2}");
}

TEST(RequestBody, EscapesTextsAndRefusesInvalidUtf8) {
    EXPECT_EQ(compact_json_body(nlohmann::json{{"t", json_text_value("a\"b\\c\n")}}),
              R"({"t":"a\"b\\c\n"})");
    // Invalid UTF-8 gives no body, rather than one with replacement characters.
    EXPECT_EQ(compact_json_body(nlohmann::json{{"t", json_text_value("\xff")}}), std::nullopt);
}

TEST(HeaderValue, RefusesControlBytesButTab) {
    EXPECT_TRUE(is_valid_header_value("Bearer abc"));
    EXPECT_TRUE(is_valid_header_value("Bearer \tabc"));
    EXPECT_TRUE(is_valid_header_value("Bearer \xc3\xa9"));
    EXPECT_TRUE(is_valid_header_value(""));
    EXPECT_FALSE(is_valid_header_value("Bearer abc\r\nX-Evil: 1"));
    EXPECT_FALSE(is_valid_header_value("Bearer \n"));
    // The length is given so that the NUL byte reaches the check.
    EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
    // DEL is refused although it lies above the printable range; bytes from 0x80 up pass, as the
    // accented letter above shows.
    EXPECT_FALSE(is_valid_header_value("a\x7f"));
    EXPECT_FALSE(is_valid_header_value("a\x1f"));
}

TEST(HttpClientOptions, TheSigninClientHasTheSigninSettings) {
    const HttpClientOptions options = signin_http_client().options();
    EXPECT_EQ(options.connect_timeout, std::chrono::seconds(4));
    EXPECT_EQ(options.total_timeout, std::chrono::seconds(8));
    EXPECT_EQ(options.user_agent, "KelvoDesktop-Signin/0.1.0");
    EXPECT_TRUE(options.ca_file.empty());  // the system's bundle
    EXPECT_FALSE(signin_http_client().is_fallback());

    const HttpClientOptions fallback = fallback_http_client_options();
    EXPECT_EQ(fallback.connect_timeout, std::nullopt);
    EXPECT_EQ(fallback.total_timeout, std::chrono::seconds(30));
    EXPECT_EQ(fallback.user_agent, std::nullopt);
}

TEST(HttpClientOptions, ASettingLibcurlRefusesGivesTheFallbackClient) {
    HttpClientOptions options = signin_http_client_options();
    // A line break in the user agent makes create give the fallback client. The caller still gets
    // a usable object and has to ask is_fallback to notice.
    options.user_agent = "Kelvo\r\nX-Injected: 1";
    options.ca_file = "/some/ca.pem";
    SigninHttpClient client = SigninHttpClient::create(options);
    EXPECT_TRUE(client.is_fallback());
    // The time limit and the missing user agent come from the fallback options, not from those
    // passed in.
    EXPECT_EQ(client.options().total_timeout, std::chrono::seconds(30));
    EXPECT_EQ(client.options().user_agent, std::nullopt);
    EXPECT_EQ(client.options().ca_file, "/some/ca.pem");  // trust settings survive the fallback
}

}  // namespace
}  // namespace kelvo::signin
