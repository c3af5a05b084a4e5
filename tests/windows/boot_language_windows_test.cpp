// The boot language through the system's own `reg`, from keys that the test writes with
// `reg add` under HKCU\Software.

#include "src/main/boot_language.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/windows/windows_test_support.h"

namespace kelvo::app {
namespace {

// Two registry names of this test run, so that runs side by side never share a key.
class RegistryBootLanguage : public testing::Test {
protected:
    void SetUp() override {
        const std::string run = std::to_string(GetCurrentProcessId());
        m_first = "kelvo-test-first-" + run;
        m_second = "kelvo-test-second-" + run;
        // The identifier's second label is the second candidate.
        m_identifier = "io." + m_second + ".desktop.dravix";
        TearDown();
    }
    void TearDown() override {
        for (const auto& name : {m_first, m_second}) {
            (void)test::run_reg({"delete", "HKCU\\Software\\" + name, "/f"});
        }
    }
    void write_value(const std::string& name, const std::string& type, const std::string& data) {
        ASSERT_EQ(test::run_reg({"add", "HKCU\\Software\\" + name + "\\Kelvo-dravix", "/v",
                                 "Installer Language", "/t", type, "/d", data, "/f"}),
                  0);
    }

    std::string m_first;
    std::string m_second;
    std::string m_identifier;
};

TEST_F(RegistryBootLanguage, InstallerLanguageToBootLanguage) {
    struct Case {
        const char* data;
        const char* language;
    } cases[] = {
        {"1065", "fa"},  {"1033", "en"},     {"2057", "en"},
        {"1025", "ar"},  {"3073", "ar"},  // Arabic (Egypt): only the primary language counts
        {"1036", ""},                     // French: a number with no listed language
        {"+1065", "fa"}, {"4294967296", ""}, {"0x429", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        write_value(m_second, "REG_SZ", c.data);
        EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier), c.language);
    }
}

TEST_F(RegistryBootLanguage, AMissingKeyGivesTheEmptyText) {
    EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier), "");
}

TEST_F(RegistryBootLanguage, ADwordValueShowsInHexadecimalAndIsNoNumber) {
    // reg shows REG_DWORD data as 0x429, which is not a decimal number.
    write_value(m_second, "REG_DWORD", "1065");
    EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier), "");
}

TEST_F(RegistryBootLanguage, NoNumberTriesTheNextCandidateButANumberEndsTheSearch) {
    write_value(m_second, "REG_SZ", "1065");
    // The configured name comes first; its key is missing, then holds no number, then holds a
    // number with no listed language.
    EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier, m_first), "fa");
    write_value(m_first, "REG_SZ", "0x429");
    EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier, m_first), "fa");
    write_value(m_first, "REG_SZ", "1036");
    EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier, m_first), "");
    write_value(m_first, "REG_SZ", "1025");
    EXPECT_EQ(query_boot_language("Kelvo-dravix", m_identifier, m_first), "ar");
}

TEST_F(RegistryBootLanguage, TheProductNameIsPartOfTheKey) {
    write_value(m_second, "REG_SZ", "1065");
    EXPECT_EQ(query_boot_language("Other-product", m_identifier), "");
    EXPECT_EQ(query_boot_language(std::nullopt, "nodots"), "");
}

}  // namespace
}  // namespace kelvo::app
