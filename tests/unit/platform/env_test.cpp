/*
 * Checks the environment helpers, which keep an empty value apart from an unset one, and the UTF-8
 * check on its own.
 */
#include "platform/env.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(Env, EmptyValueIsAValueAndUnsetIsNothing) {
    ASSERT_TRUE(write_env("KELVO_TEST_EMPTY", ""));
    EXPECT_EQ(read_env_raw("KELVO_TEST_EMPTY"), std::optional<std::string>(""));
    ::unsetenv("KELVO_TEST_EMPTY");
    EXPECT_EQ(read_env_raw("KELVO_TEST_EMPTY"), std::nullopt);
}

TEST(Env, RefusesNamesTheSystemCannotHold) {
    EXPECT_FALSE(write_env("", "1"));
    // The system stores an entry as name=value, so a name cannot contain the separator.
    EXPECT_FALSE(write_env("A=B", "1"));
}

TEST(Env, TextReaderRejectsInvalidUtf8) {
    // The bytes ff and fe occur nowhere in valid UTF-8; only the raw reader may return them.
    ASSERT_TRUE(write_env("KELVO_TEST_BYTES", "\xff\xfe"));
    EXPECT_EQ(read_env_text("KELVO_TEST_BYTES"), std::nullopt);
    EXPECT_TRUE(read_env_raw("KELVO_TEST_BYTES").has_value());
}

TEST(Utf8, Validity) {
    // The refused bytes are, in order, an overlong slash, a surrogate, a value above U+10FFFF, a
    // cut sequence and a lone continuation byte.
    struct Case {
        std::string_view bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"\xd8\xaf", true},
        {"\xf0\x9f\x98\x80", true},
        {"\xc0\xaf", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\xe2\x82", false},
        {"\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
    }
}

}  // namespace
}  // namespace kelvo::platform
