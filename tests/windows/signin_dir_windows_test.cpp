// The sign-in directory's path and the shared sign-in switch on Windows: the same rules as
// elsewhere, with the user's temp directory as the last base.

#include "shared-signin/src/signin_dir.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/env.h"
#include "platform/temp_dir.h"
#include "shared-signin/src/signin_switch.h"

namespace kelvo::signin {
namespace {

// Sets or clears the variables for one test and puts the old values back.
class SigninEnvironment : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            m_saved.emplace_back(name, platform::read_env_raw(name));
            set(name, std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            set(name.c_str(), value);
        }
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ASSERT_TRUE(platform::write_env(name, *value));
        } else {
            const std::wstring wide(name, name + std::strlen(name));
            SetEnvironmentVariableW(wide.c_str(), nullptr);
        }
    }
    static constexpr const char* kNames[] = {"KELVO_SIGNIN_DIR", "XDG_RUNTIME_DIR", "HOME",
                                             "KELVO_SHARED_SIGNIN"};
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(SigninEnvironment, TheDirectoryFollowsTheSameRulesWithTheUsersTempDirectory) {
    // No HOME hashes the empty text.
    EXPECT_EQ(signin_dir(), platform::system_temp_dir() / signin_dir_name(""));
    set("HOME", "C:\\Users\\kelvo");
    EXPECT_EQ(signin_dir(), platform::system_temp_dir() / signin_dir_name("C:\\Users\\kelvo"));
    set("XDG_RUNTIME_DIR", "D:\\runtime");
    EXPECT_EQ(signin_dir().string(), "D:\\runtime\\" + signin_dir_name("C:\\Users\\kelvo"));
    set("KELVO_SIGNIN_DIR", "E:\\shared sign-in");
    EXPECT_EQ(signin_dir().string(), "E:\\shared sign-in");
}

TEST_F(SigninEnvironment, OnlyZeroTurnsSharedSigninOff) {
    EXPECT_TRUE(shared_signin_enabled());
    set("KELVO_SHARED_SIGNIN", " 0\t");
    EXPECT_FALSE(shared_signin_enabled());
    set("KELVO_SHARED_SIGNIN", "false");
    EXPECT_TRUE(shared_signin_enabled());
}

}  // namespace
}  // namespace kelvo::signin
