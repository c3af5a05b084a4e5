/*
 * Checks the shared sign-in record from creation through JSON and back, together with the clock
 * helpers that stamp it. new_shared_record validates the user id and token and adds the current
 * time; shared_record_to_json writes one fixed compact form; parse_shared_record reads an object
 * or an array and applies the same limits again. The clock tests fix the rounding and the
 * behaviour at the ends of the integer range.
 */
#include "shared-signin/src/shared_record.h"

#include "shared-signin/src/wall_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kelvo::signin {
namespace {

// Sixteen bytes, the shortest token that is accepted, so tests that use it also sit on the lower
// limit.
const std::string kToken16 = "abcdefghij012345";
const std::string kUserId = "user-1_A";

TEST(NewSharedRecord, AppliesTheTextRulesInOrder) {
    // A user id has 1 to 64 bytes and a token 16 to 4,096. Each limit is tried on both sides.
    // Lengths count bytes, and a letter outside ASCII is refused in either field.
    struct Case {
        std::string name;
        std::string user_id;
        std::string token;
        bool valid;
    } cases[] = {
        {"64-byte user id", std::string(64, 'u'), kToken16, true},
        {"65-byte user id", std::string(65, 'u'), kToken16, false},
        {"empty user id", "", kToken16, false},
        {"user id with a full stop", "a.b", kToken16, false},
        {"user id with a non-ASCII letter", "us\xc3\xa9r", kToken16, false},
        {"16-byte token", kUserId, kToken16, true},
        {"4,096-byte token", kUserId, std::string(4096, 't'), true},
        {"token of every allowed sign", kUserId, "Az09+-./=_~Az09+-./=_~", true},
        {"15-byte token", kUserId, std::string(15, 't'), false},
        {"4,097-byte token", kUserId, std::string(4097, 't'), false},
        {"empty token", kUserId, "", false},
        {"token with a space", kUserId, "abcdefgh 0123456", false},
        {"token with a colon", kUserId, "abcdefgh:0123456", false},
        {"token with a non-ASCII letter", kUserId,
         "abcdefgh\xc3\xa9"
         "0123456",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = new_shared_record(c.user_id, c.token);
        // Stops the test on a mismatch.
        ASSERT_EQ(record.has_value(), c.valid);
        if (record) {
            EXPECT_EQ(record->v(), 1);
            EXPECT_EQ(record->user_id(), c.user_id);
            EXPECT_EQ(record->refresh_token(), c.token);
        }
    }
}

TEST(NewSharedRecord, IsStampedWithTheWallClock) {
    // Reading the clock on both sides brackets the stamp, so no tolerance is needed.
    const auto before = now_unix_ms();
    auto record = new_shared_record(kUserId, kToken16);
    const auto after = now_unix_ms();
    ASSERT_TRUE(record);
    EXPECT_GE(record->updated_at(), before);
    EXPECT_LE(record->updated_at(), after);
}

TEST(IsTokenText, AcceptsTheEmptyTextAndStopsAtTheFirstForeignByte) {
    // is_token_text judges the characters and not the length: the empty text passes here, while
    // new_shared_record refuses an empty token.
    EXPECT_TRUE(is_token_text(""));
    EXPECT_TRUE(is_token_text("~"));
    // The length of 5 keeps the NUL byte and the letters after it in the text; a check that
    // stopped at the NUL would accept it.
    EXPECT_FALSE(is_token_text(std::string("ab\0cd", 5)));
    EXPECT_FALSE(is_token_text("ab%cd"));
}

TEST(SharedRecordJson, IsCompactWithTheMembersInOrder) {
    // The members are given in reverse, so the order of the output must come from the writer and
    // not from the input.
    auto record = parse_shared_record(R"({"updated_at":1700000000123,"refresh_token":")" +
                                      kToken16 + R"(","user_id":")" + kUserId + R"(","v":1})");
    ASSERT_TRUE(record);
    const std::string json = shared_record_to_json(*record);
    EXPECT_EQ(json, R"({"v":1,"user_id":")" + kUserId + R"(","refresh_token":")" + kToken16 +
                        R"(","updated_at":1700000000123})");
    // The braces, member names, quotes, commas, colons and the version digit take 53 bytes and the
    // stamp 13. With an 8-byte user id and a 16-byte token the whole is 90 bytes. The size limit
    // of the stored secret is worked out from this sum.
    EXPECT_EQ(json.size(), 53 + kUserId.size() + kToken16.size() + 13);
}

TEST(SharedRecordJson, WritesNegativeStampsAndRoundTrips) {
    // new_shared_record takes its stamp from the clock, so a record with a chosen stamp has to
    // come from the parser; the array form is the shortest way.
    auto record = parse_shared_record(R"([1,"u",")" + kToken16 + R"(",-5])");
    ASSERT_TRUE(record);
    const std::string json = shared_record_to_json(*record);
    EXPECT_EQ(json,
              R"({"v":1,"user_id":"u","refresh_token":")" + kToken16 + R"(","updated_at":-5})");
    // Compares two optionals, so a text that fails to parse counts as a difference.
    EXPECT_EQ(parse_shared_record(json), record);
}

TEST(SharedRecordJson, ANewRecordHasNoSpaces) {
    auto record = new_shared_record(kUserId, kToken16);
    ASSERT_TRUE(record);
    const std::string json = shared_record_to_json(*record);
    // Neither the user id nor the token contains a space, so one found here could come only from
    // the formatting.
    EXPECT_EQ(json.find(' '), std::string::npos);
    EXPECT_EQ(parse_shared_record(json), record);
}

TEST(ParseSharedRecord, ReadsBothFormsAndRefusesEverythingElse) {
    // Building blocks for the texts below: u and t are whole members for the object form, tok is
    // the quoted token for the array form.
    const std::string u = R"("user_id":")" + kUserId + R"(")";
    const std::string t = R"("refresh_token":")" + kToken16 + R"(")";
    const std::string tok = "\"" + kToken16 + "\"";
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::int64_t> updated_at;  // nothing: no record
    } cases[] = {
        {"object", "{\"v\":1," + u + "," + t + ",\"updated_at\":42}", 42},
        {"members in any order", "{" + t + ",\"updated_at\":7," + u + ",\"v\":1}", 7},
        {"object without updated_at", "{\"v\":1," + u + "," + t + "}", 0},
        {"array of four", "[1,\"" + kUserId + "\"," + tok + ",9]", 9},
        {"array of three", "[1,\"" + kUserId + "\"," + tok + "]", 0},
        {"white space around and inside", " \t\r\n{ \"v\" :\n1 ,\r\n" + u + " ,\t" + t + " }\n ",
         0},
        {"extra members of any kind",
         "{\"x\":{\"a\":[1,{\"b\":null}],\"a\":2},\"v\":1," + u + ",\"y\":[[]],\"v2\":1.5e3," + t +
             ",\"z\":\"q\"}",
         0},
        {"extra member given twice", "{\"x\":1,\"x\":2,\"v\":1," + u + "," + t + "}", 0},
        {"escapes decoded",
         "{\"v\":1,\"user_id\":\"\\u0075ser\",\"refresh\\u005ftoken\":" + tok + "}", 0},
        {"largest stamp", "[1,\"u\"," + tok + ",9223372036854775807]", INT64_MAX},
        {"smallest stamp", "[1,\"u\"," + tok + ",-9223372036854775808]", INT64_MIN},

        {"array of five", "[1,\"" + kUserId + "\"," + tok + ",9,9]", std::nullopt},
        {"array of two", "[1,\"" + kUserId + "\"]", std::nullopt},
        {"empty array", "[]", std::nullopt},
        {"v 2", "{\"v\":2," + u + "," + t + "}", std::nullopt},
        {"v 0", "{\"v\":0," + u + "," + t + "}", std::nullopt},
        {"v 257", "{\"v\":257," + u + "," + t + "}", std::nullopt},
        {"v 1.0", "{\"v\":1.0," + u + "," + t + "}", std::nullopt},
        {"v 1e0", "{\"v\":1e0," + u + "," + t + "}", std::nullopt},
        {"v as text", "{\"v\":\"1\"," + u + "," + t + "}", std::nullopt},
        {"v missing", "{" + u + "," + t + "}", std::nullopt},
        {"user_id missing", "{\"v\":1," + t + "}", std::nullopt},
        {"refresh_token missing", "{\"v\":1," + u + "}", std::nullopt},
        {"duplicate user_id", "{\"v\":1," + u + "," + u + "," + t + "}", std::nullopt},
        {"duplicate v", "{\"v\":1,\"v\":1," + u + "," + t + "}", std::nullopt},
        {"duplicate through an escape", "{\"v\":1," + u + ",\"user\\u005fid\":\"b\"," + t + "}",
         std::nullopt},
        {"text after the closing brace", "{\"v\":1," + u + "," + t + "}x", std::nullopt},
        {"a second value", "{\"v\":1," + u + "," + t + "} {}", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"v\":1," + u + "," + t + "}", std::nullopt},
        {"updated_at null", "{\"v\":1," + u + "," + t + ",\"updated_at\":null}", std::nullopt},
        {"updated_at fraction", "{\"v\":1," + u + "," + t + ",\"updated_at\":1.5}", std::nullopt},
        {"updated_at exponent", "{\"v\":1," + u + "," + t + ",\"updated_at\":1e3}", std::nullopt},
        {"updated_at text", "{\"v\":1," + u + "," + t + ",\"updated_at\":\"1\"}", std::nullopt},
        {"updated_at above the range", "[1,\"u\"," + tok + ",9223372036854775808]", std::nullopt},
        {"updated_at below the range", "[1,\"u\"," + tok + ",-9223372036854775809]", std::nullopt},
        {"user id as a number", "[1,5," + tok + "]", std::nullopt},
        {"nested element", "[1,[\"u\"]," + tok + "]", std::nullopt},
        {"65-byte user id", "[1,\"" + std::string(65, 'u') + "\"," + tok + "]", std::nullopt},
        {"15-byte token", "[1,\"u\",\"" + std::string(15, 't') + "\"]", std::nullopt},
        {"malformed extra member", "{\"x\":[1,,2],\"v\":1," + u + "," + t + "}", std::nullopt},
        {"unterminated", "{\"v\":1," + u + "," + t, std::nullopt},
        {"empty text", "", std::nullopt},
        {"white space alone", " \n", std::nullopt},
        {"a string", tok, std::nullopt},
        {"null", "null", std::nullopt},
        {"form feed as white space", "\f[1,\"u\"," + tok + "]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ": " + c.text);
        auto record = parse_shared_record(c.text);
        // A text without an expected stamp must give no record. When one is expected, the check
        // also makes the access to both optionals below valid.
        ASSERT_EQ(record.has_value(), c.updated_at.has_value());
        if (record) {
            EXPECT_EQ(record->updated_at(), *c.updated_at);
        }
    }
}

TEST(WallClock, MillisecondsFollowTheSystemClock) {
    const auto system_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
    // The two clock reads happen one after the other, so they may differ a little; one second
    // leaves room for a slow machine. Present-day millisecond counts convert to double without
    // loss.
    EXPECT_NEAR(static_cast<double>(now_unix_ms()), static_cast<double>(system_ms), 1000.0);
}

TEST(WallClock, FileTimesBecomeWholeHundredNanosecondUnits) {
    // Nanoseconds below a full unit are dropped: 20 s and 199 ns give 200,000,000 + 1. Before the
    // epoch the seconds are negative while the nanoseconds still count forward, so -1 s and
    // 999,999,999 ns give -10,000,000 + 9,999,999 = -1.
    struct Case {
        ::timespec time;
        std::int64_t units;
    } cases[] = {
        {{0, 0}, 0},
        {{0, 99}, 0},
        {{0, 100}, 1},
        {{20, 199}, 200'000'001},
        {{-1, 999'999'999}, -1},
        {{-1, 0}, -10'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.time.tv_sec) + "s " + std::to_string(c.time.tv_nsec) + "ns");
        EXPECT_EQ(unix_100ns_of(c.time), c.units);
    }
    // So many seconds times 10,000,000 do not fit in 64 bits; the result stays at the largest
    // value instead of wrapping round to a negative time.
    EXPECT_EQ(unix_100ns_of({std::numeric_limits<std::time_t>::max(), 0}), INT64_MAX);
}

TEST(WallClock, TimesBeforeTheEpochGiveZeroMilliseconds) {
    // Negative times are raised to 0, down to the smallest integer.
    EXPECT_EQ(unix_ms_of_100ns(-1), 0);
    EXPECT_EQ(unix_ms_of_100ns(INT64_MIN), 0);
    EXPECT_EQ(unix_ms_of_100ns(0), 0);
    // A millisecond has 10,000 units and a part of one is dropped, so 9,999 gives 0 and 10,000
    // gives 1. In the last case the trailing 3,456 units disappear.
    EXPECT_EQ(unix_ms_of_100ns(9'999), 0);
    EXPECT_EQ(unix_ms_of_100ns(10'000), 1);
    EXPECT_EQ(unix_ms_of_100ns(17'000'000'000'123'456), 1'700'000'000'012);
}

}  // namespace
}  // namespace kelvo::signin
