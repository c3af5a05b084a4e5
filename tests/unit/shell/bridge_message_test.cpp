#include "shell/bridge_message.h"

#include <gtest/gtest.h>

namespace kelvo::shell {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

TEST(DecodeBase64Strict, TakesCanonicalBase64Only) {
    const std::pair<const char*, std::optional<Bytes>> cases[] = {
        {"", Bytes{}},
        {"AQ==", Bytes{1}},
        {"AQI=", Bytes{1, 2}},
        {"AQID", Bytes{1, 2, 3}},
        {"AQIDBA==", Bytes{1, 2, 3, 4}},
        {"+/+/", Bytes{0xfb, 0xff, 0xbf}},
        {"A", std::nullopt},   // a length that is no multiple of four
        {"AQ", std::nullopt},  // padding left out
        {"AQ=", std::nullopt},
        {"AQ==garbage!!", std::nullopt},  // anything after the padding
        {"AQ==AQ==", std::nullopt},
        {"A===", std::nullopt},  // three padding characters
        {"====", std::nullopt},
        {"A=Q=", std::nullopt},  // padding inside
        {"AR==", std::nullopt},  // unused bits set
        {"AQJ=", std::nullopt},
        {"AQ I", std::nullopt},  // a character outside the alphabet
        {"AQ-_", std::nullopt},  // the URL alphabet is not ours
        {"AQ\n=", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(decode_base64_strict(text), expected) << '"' << text << '"';
    }
}

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

std::string with_key(std::string_view rest) {
    return std::string("{\"k\":\"") + std::string(kKey) + "\"," + std::string(rest);
}

TEST(ReadBridgeMessage, ReadsTheThreeFormsOfACall) {
    auto plain = read_bridge_message(with_key(R"("c":"x"})"), kKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->command, "x");
    EXPECT_EQ(std::get<json>(plain->payload), json::object());

    auto args = read_bridge_message(with_key(R"("c":"x","p":{"a":[1,"b"]}})"), kKey);
    ASSERT_TRUE(args);
    EXPECT_EQ(std::get<json>(args->payload), json::parse(R"({"a":[1,"b"]})"));

    auto bytes = read_bridge_message(with_key(R"("c":"x","b":"AQID"})"), kKey);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{1, 2, 3}));
}

TEST(ReadBridgeMessage, RefusesAnythingElse) {
    std::string wrong_key(kKey);
    wrong_key.back() = 'e';
    const std::string cases[] = {
        "",
        R"({"c":"x","k":")" + std::string(kKey) + R"("})",   // the key not first
        R"({ "k":")" + std::string(kKey) + R"(","c":"x"})",  // not the exact form
        R"({"k":")" + wrong_key + R"(","c":"x"})",
        R"({"k":")" + std::string(kKey) + R"(0","c":"x"})",  // a longer key
        R"({"k":")" + std::string(kKey).substr(1) + R"(","c":"x"})",
        with_key(R"("c":5})"),
        with_key(R"("p":{}})"),
        with_key(R"("c":"x"} )") + "x",  // text after the object
        with_key(R"("c":"x")"),          // cut short
        with_key(R"("c":"x","b":"A"})"),
        with_key(R"("c":"x","b":"AQ==garbage!!"})"),
        with_key(R"("c":"x","b":5})"),
        with_key(R"("c":"x","b":"AQ==","p":{}})"),
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(read_bridge_message(text, kKey)) << text;
    }
    EXPECT_FALSE(read_bridge_message(R"({"k":"","c":"x"})", ""));
}

std::string nested_arrays(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + "1" +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(ReadBridgeMessage, HoldsTheNestingLimit) {
    // The message object is one level; its arguments may take the rest.
    EXPECT_TRUE(read_bridge_message(
        with_key(R"("c":"x","p":)" + nested_arrays(kMaxBridgeMessageDepth - 1) + "}"), kKey));
    EXPECT_FALSE(read_bridge_message(
        with_key(R"("c":"x","p":)" + nested_arrays(kMaxBridgeMessageDepth) + "}"), kKey));
    // Far deeper than any stack would take, with and without the key.
    const std::string deep(200'000, '[');
    EXPECT_FALSE(read_bridge_message(with_key(R"("c":"x","p":)" + deep), kKey));
    EXPECT_FALSE(read_bridge_message("{\"k\":" + deep, kKey));
}

}  // namespace
}  // namespace kelvo::shell
