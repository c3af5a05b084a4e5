#include "platform/ui_language.h"

#include <gtest/gtest.h>

#include "platform/env.h"

namespace kelvo::platform {
namespace {

class UiLanguage : public testing::Test {
protected:
    void SetUp() override {
        for (auto name : kNames) {
            ::unsetenv(name);
        }
    }
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
};

TEST_F(UiLanguage, FirstSetVariableWins) {
    struct Case {
        const char* language;
        const char* lc_all;
        const char* lang;
        std::uint16_t primary;
    } cases[] = {
        {nullptr, nullptr, "fa_IR.UTF-8", kLangPersian},
        {nullptr, nullptr, "C", kLangEnglish},
        {nullptr, nullptr, "POSIX", kLangEnglish},
        {nullptr, nullptr, "ar_EG", kLangArabic},
        {"fa:en", nullptr, "en_US.UTF-8", kLangPersian},
        {"", "en_GB.UTF-8", "fa_IR.UTF-8", kLangEnglish},
        {nullptr, nullptr, "xx_YY", kLangNeutral},
        {nullptr, nullptr, nullptr, kLangEnglish},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        SetUp();
        if (c.language) {
            ASSERT_TRUE(write_env("LANGUAGE", c.language));
        }
        if (c.lc_all) {
            ASSERT_TRUE(write_env("LC_ALL", c.lc_all));
        }
        if (c.lang) {
            ASSERT_TRUE(write_env("LANG", c.lang));
        }
        EXPECT_EQ(user_default_ui_language() & 0x3FF, c.primary);
    }
}

}  // namespace
}  // namespace kelvo::platform
