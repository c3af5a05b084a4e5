/*
 * Feeds the same texts to parse_json_text and to nlohmann's parser and fails on a difference in
 * acceptance, value or type. A shared helper makes the comparison, first for a fixed table of edge
 * cases and then for strings from a seeded generator. The nesting limit has no counterpart in the
 * nlohmann call, so its test states the expected results itself.
 */
#include "shell/json_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kelvo::shell {
namespace {

using nlohmann::json;

// The bridge's reader must take exactly what nlohmann's parser takes, with the same value.
void expect_same_as_nlohmann(const std::string& text) {
    SCOPED_TRACE(testing::PrintToString(text));
    // A limit of 1000 is far above the nesting of the texts given here, so a refusal comes from
    // the text and not from its depth.
    auto ours = parse_json_text(text, 1000);
    // With exceptions off, nlohmann's parser returns a discarded value for bad text instead of
    // throwing.
    auto theirs = json::parse(text, nullptr, false);
    ASSERT_EQ(ours.has_value(), !theirs.is_discarded());
    if (ours) {
        EXPECT_EQ(*ours, theirs);
        // nlohmann's equality converts between number types, so 1 equals 1.0. Without this check
        // an integer read as a float would pass.
        EXPECT_EQ(ours->type(), theirs.type());
    }
}

TEST(JsonText, AgreesWithNlohmannOnATableOfTexts) {
    const std::string big(100000, 'x');
    const char* texts[] = {
        // values and white space
        "null",
        "true",
        "false",
        " \t\r\n[] ",
        "{}",
        "\"\"",
        "[1,2,[3,{\"a\":[]}]]",
        "{\"k\":\"v\",\"c\":\"cmd\",\"p\":{\"data\":\"QUJD\",\"total\":3}}",
        "{\"a\":1,\"a\":2}",
        // numbers
        "0",
        "-0",
        "12",
        "-12",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5",
        "-1.25e3",
        "1E2",
        "1e-2",
        "0.0",
        "1e400",
        "-1e400",
        "1e-400",
        "-1e-400",
        "0.000001e-330",
        "123456789012345678901234567890",
        "01",
        "1.",
        ".5",
        "-",
        "+1",
        "1e",
        "1e+",
        "0x10",
        "1.5.5",
        "NaN",
        "Infinity",
        "--1",
        // strings
        "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"",
        "\"\\u0041\\u00e9\\u20AC\"",
        "\"\\ud83d\\ude00\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        "\"\\u12\"",
        "\"\\x41\"",
        "\"\\",
        "\"abc",
        "\"tab\there\"",
        "\"nul\0\"",
        "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
        "\"\xC3\"",
        "\"\xC0\xAF\"",
        "\"\xE0\x80\xAF\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\"\xFF\"",
        "\"\x80\"",
        "\"0123456\xC3\xA9z\"",
        "\"01234567\"",
        "\"0123456\\\"\"",
        // structure faults
        "[1,]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{1:2}",
        "[1 2]",
        "[",
        "{",
        "]",
        "nul",
        "truex",
        "[] []",
        "",
        " ",
    };
    for (const char* text : texts) {
        expect_same_as_nlohmann(text);
    }
    // The explicit length keeps the NUL byte in the text: six bytes, quotes included. Converted
    // from a plain C string, it would end at the NUL.
    expect_same_as_nlohmann(std::string("\"nul\0\"", 6));
    expect_same_as_nlohmann("{\"data\":\"" + big + "\"}");
    // Puts an escape after 100,000 plain bytes and a two-byte character after 100,000 more, so a
    // long run must be resumed correctly after a break.
    expect_same_as_nlohmann("{\"data\":\"" + big + "\\n" + big + "\xC3\xA9\"}");
}

TEST(JsonText, AgreesWithNlohmannOnRandomStrings) {
    // Strings of bytes picked to hit the eight-byte scan's edges: quotes, backslashes, control
    // characters and UTF-8 lead and tail bytes at every offset.
    const std::string pieces[] = {"a",
                                  "b",
                                  "\\\"",
                                  "\\\\",
                                  "\\n",
                                  "\\u00e9",
                                  "\xC3\xA9",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\x01",
                                  "\x80",
                                  "\"",
                                  "\\q",
                                  "\xC3"};
    // A fixed seed gives the same sequence in each run, so a failing round can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        std::string text = "\"";
        // Counts picks, 0 to 39, not bytes: a single pick can add up to six bytes.
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            // Mostly plain letters, so that long runs occur.
            const auto pick = random() % 40;
            // Picks 0 to 25 give a letter. The other 14 values, taken modulo the 14 pieces, hit
            // each piece once: 26 gives index 12, 28 gives 0 and 39 gives 11.
            text += pick < 26 ? std::string(1, static_cast<char>('a' + pick))
                              : pieces[pick % std::size(pieces)];
        }
        text += "\"";
        expect_same_as_nlohmann(text);
    }
}

TEST(JsonText, RefusesNestingDeeperThanTheLimit) {
    auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') +
               std::string(static_cast<size_t>(depth), ']');
    };
    // The limit itself is still allowed: 128 levels pass and 129 do not.
    EXPECT_TRUE(parse_json_text(nested(128), 128));
    EXPECT_FALSE(parse_json_text(nested(129), 128));
    // Objects and arrays count alike: two objects and one array make three levels.
    EXPECT_TRUE(parse_json_text("{\"a\":{\"b\":[1]}}", 3));
    EXPECT_FALSE(parse_json_text("{\"a\":{\"b\":[1]}}", 2));
    // Siblings do not add up.
    EXPECT_TRUE(parse_json_text("[[],[],[[]]]", 3));
    // Far too deep for the stack of a recursive reader: refused, not crashed.
    EXPECT_FALSE(parse_json_text(nested(1'000'000), 128));
}

}  // namespace
}  // namespace kelvo::shell
