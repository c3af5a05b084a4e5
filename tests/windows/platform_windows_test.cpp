// The Windows backends of the environment, the UI language and the wall clock.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/temp_dir.h"
#include "platform/ui_language.h"
#include "shared-signin/src/wall_clock.h"

namespace kelvo::platform {
namespace {

// The two Arabic letters take two bytes each in UTF-8 but one UTF-16 unit each, so the 7 bytes
// written are 5 units on the Windows side; the returned count leaves out the terminating zero.
TEST(WindowsEnv, ValuesAreUtf8BothWays) {
    ASSERT_TRUE(write_env("KELVO_TEST_TEXT", "fa \xd9\x81\xd8\xa7"));
    EXPECT_EQ(read_env_text("KELVO_TEST_TEXT"), std::optional<std::string>("fa \xd9\x81\xd8\xa7"));
    wchar_t wide[16] = {};
    ASSERT_EQ(GetEnvironmentVariableW(L"KELVO_TEST_TEXT", wide, 16), 5u);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"fa \x0641\x0627"));

    // A variable set to nothing and a variable that is not set must stay distinct; a null value
    // removes it.
    ASSERT_TRUE(write_env("KELVO_TEST_TEXT", ""));
    EXPECT_EQ(read_env_raw("KELVO_TEST_TEXT"), std::optional<std::string>(""));
    ASSERT_TRUE(SetEnvironmentVariableW(L"KELVO_TEST_TEXT", nullptr));
    EXPECT_EQ(read_env_raw("KELVO_TEST_TEXT"), std::nullopt);

    const std::string long_value(5000, 'v');
    ASSERT_TRUE(write_env("KELVO_TEST_TEXT", long_value));
    EXPECT_EQ(read_env_raw("KELVO_TEST_TEXT"), std::optional<std::string>(long_value));

    // A name needs at least one character and no "=", which separates name and value in the
    // environment.
    EXPECT_FALSE(write_env("", "x"));
    EXPECT_FALSE(write_env("A=B", "x"));
}

// A high surrogate without its partner has no UTF-8 form. The raw read still reports that the
// variable exists, while the text read refuses it.
TEST(WindowsEnv, AnUnpairedSurrogateIsNoText) {
    const wchar_t value[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    ASSERT_TRUE(SetEnvironmentVariableW(L"KELVO_TEST_SURROGATE", value));
    EXPECT_TRUE(read_env_raw("KELVO_TEST_SURROGATE").has_value());
    EXPECT_EQ(read_env_text("KELVO_TEST_SURROGATE"), std::nullopt);
}

TEST(WindowsEnv, ChildrenInheritWhatWasWritten) {
    ASSERT_TRUE(write_env("KELVO_TEST_INHERITED", "passed on"));
    auto out = run_process_for_output({"cmd", {"/C", "echo %KELVO_TEST_INHERITED%"}});
    ASSERT_TRUE(out) << out.error();
    // cmd would print the %name% itself if the variable had not reached it.
    EXPECT_EQ(out->standard_output, "passed on\r\n");
}

TEST(WindowsUiLanguage, IsTheSystemsUserDefaultUiLanguage) {
    EXPECT_EQ(user_default_ui_language(), GetUserDefaultUILanguage());
    EXPECT_EQ(primary_language_of("fa-IR"), kLangPersian);
}

TEST(WindowsTempDir, IsTheUsersTempDirectoryWithoutAFinalSeparator) {
    wchar_t expected[MAX_PATH + 2] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH + 2, expected), 0u);
    const auto dir = system_temp_dir();
    // GetTempPathW ends its path with a backslash, so one is added before comparing.
    EXPECT_EQ(dir.wstring() + L"\\", std::wstring(expected));
    EXPECT_TRUE(std::filesystem::is_directory(dir));

    // TMP comes first, as the system has it.
    const auto saved = read_env_raw("TMP");
    ASSERT_TRUE(write_env("TMP", "C:\\kelvo temp"));
    EXPECT_EQ(system_temp_dir().string(), "C:\\kelvo temp");
    if (saved) {
        ASSERT_TRUE(write_env("TMP", *saved));
    } else {
        // Writing an empty text would leave TMP set, so null removes it.
        ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", nullptr));
    }
}

// The clock is read between two system readings. Equality is allowed because all three may fall in
// the same millisecond.
TEST(WindowsWallClock, MillisecondsFollowThePreciseFileTime) {
    FILETIME before{};
    GetSystemTimePreciseAsFileTime(&before);
    const std::int64_t ms = signin::now_unix_ms();
    FILETIME after{};
    GetSystemTimePreciseAsFileTime(&after);
    auto unix_ms = [](const FILETIME& time) {
        const auto intervals = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
        // FILETIME counts 100 ns intervals from 1601. The subtraction moves the start to 1970, and
        // 10,000 intervals make a millisecond: 25,000 past that start gives 2.
        return (intervals - 116'444'736'000'000'000) / 10'000;
    };
    EXPECT_LE(unix_ms(before), ms);
    EXPECT_LE(ms, unix_ms(after));
    // Rounding down would give -1 here; the expected result is 0.
    EXPECT_EQ(signin::unix_ms_of_100ns(-1), 0);
}

}  // namespace
}  // namespace kelvo::platform
