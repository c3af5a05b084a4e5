/*
 * Checks how one locale name becomes a language tag, and how the environment variables combine
 * into the user's ordered list of tags.
 */
#include "platform/language_tags.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace kelvo::platform {
namespace {

TEST(LanguageTags, OfOneLocaleName) {
    // Charset and modifier are cut off and the letter case is normalised. A region is two letters
    // or three digits, so es_419 passes while en_USA and en_U1 give nothing.
    struct Case {
        const char* locale;
        std::optional<std::string> tag;
    } cases[] = {
        {"fa_IR.UTF-8", "fa-IR"},  {"en_GB@euro", "en-GB"},
        {"pt-br", "pt-BR"},        {"de", "de"},
        {"ast_ES", "ast-ES"},      {"es_419", "es-419"},
        {"EN_us", "en-US"},        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt}, {"POSIX", std::nullopt},
        {"", std::nullopt},        {"e", std::nullopt},
        {"engl", std::nullopt},    {"en_", std::nullopt},
        {"en_USA", std::nullopt},  {"e1_US", std::nullopt},
        {"en_U1", std::nullopt},   {"x\xd8\xa7", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(language_tag_of(c.locale), c.tag);
    }
}

TEST(LanguageTags, OfTheUserSettings) {
    // An empty variable counts like an unset one. LANGUAGE "C" yields no tag, so LC_ALL decides. A
    // regional tag brings its bare language along, but in en_GB:de:en the bare en keeps its listed
    // place after de.
    struct Case {
        const char* language;
        const char* lc_all;
        const char* lang;
        std::vector<std::string> tags;
    } cases[] = {
        {nullptr, nullptr, nullptr, {"en-US"}},
        {nullptr, nullptr, "C", {"en-US"}},
        {nullptr, nullptr, "C.UTF-8", {"en-US"}},
        {nullptr, nullptr, "fa_IR.UTF-8", {"fa-IR", "fa"}},
        {"", nullptr, "fa_IR.UTF-8", {"fa-IR", "fa"}},
        {"fa_IR:en_US:en", nullptr, "C", {"fa-IR", "fa", "en-US", "en"}},
        {"en_GB:de:en", nullptr, nullptr, {"en-GB", "de", "en"}},
        {"C", "de_DE.UTF-8", "fa_IR", {"de-DE", "de"}},
        {nullptr, "", "ar_EG", {"ar-EG", "ar"}},
        {"fa:fa", nullptr, nullptr, {"fa"}},
    };
    for (const auto& c : cases) {
        // Shows unset as "-", since a std::string must not be built from a null pointer.
        SCOPED_TRACE(std::string(c.language ? c.language : "-") + " " +
                     (c.lc_all ? c.lc_all : "-") + " " + (c.lang ? c.lang : "-"));
        ::unsetenv("LC_MESSAGES");
        // Null removes the variable, so nothing from the previous case remains.
        auto put = [](const char* name, const char* value) {
            if (value) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        };
        put("LANGUAGE", c.language);
        put("LC_ALL", c.lc_all);
        put("LANG", c.lang);
        EXPECT_EQ(user_ui_language_tags(), c.tags);
    }
}

}  // namespace
}  // namespace kelvo::platform
