#include "src/main/boot_language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kelvo::app {
namespace {

namespace fs = std::filesystem;

// Puts a fake `reg` first on PATH that prints `output` and records its arguments.
class FakeReg : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kelvo-reg-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_old_path = std::getenv("PATH");
        ::setenv("PATH", (m_dir.string() + ":" + m_old_path).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", m_old_path.c_str(), 1);
        fs::remove_all(m_dir);
    }
    void install(const std::string& output) {
        std::ofstream(m_dir / "out.txt", std::ios::binary) << output;
        auto script = m_dir / "reg";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                              << (m_dir / "calls.txt").string() << "'\ncat '"
                              << (m_dir / "out.txt").string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    std::string calls() {
        std::ifstream in(m_dir / "calls.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path m_dir;
    std::string m_old_path;
};

std::string reg_output(const std::string& data) {
    return "\r\nHKEY_CURRENT_USER\\Software\\kelvo\\Kelvo-dravix\r\n    Installer Language    "
           "REG_SZ    " +
           data + "\r\n\r\n";
}

TEST_F(FakeReg, RegistryDataToBootLanguage) {
    struct Case {
        std::string output;
        std::string language;
    } cases[] = {
        {reg_output("1065"), "fa"},  {reg_output("1033"), "en"},     {reg_output("2057"), "en"},
        {reg_output("1025"), "ar"},  {reg_output("1036"), ""},       {reg_output("0x429"), ""},
        {reg_output("+1065"), "fa"}, {reg_output("4294967296"), ""}, {"", ""},
        {"1065\xc2\xa0", "fa"},  // a no-break space is white space too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        install(c.output);
        EXPECT_EQ(query_boot_language("Kelvo-dravix", "io.kelvo.desktop.dravix"), c.language);
    }
}

TEST_F(FakeReg, QueriesTheInstallerKeyOfTheIdentifiersSecondLabel) {
    install(reg_output("1065"));
    EXPECT_EQ(query_boot_language("Kelvo-dravix", "io.kelvo.desktop.dravix"), "fa");
    EXPECT_EQ(calls(), "query\nHKCU\\Software\\kelvo\\Kelvo-dravix\n/v\nInstaller Language\n");
}

TEST_F(FakeReg, NumberEndsTheSearchButNoNumberTriesTheNextCandidate) {
    // Hexadecimal is not a number: the configured name is tried first, then the identifier's.
    install(reg_output("0x429"));
    EXPECT_EQ(query_boot_language("P", "io.kelvo.x", "custom"), "");
    EXPECT_EQ(calls(),
              "query\nHKCU\\Software\\custom\\P\n/v\nInstaller Language\n"
              "query\nHKCU\\Software\\kelvo\\P\n/v\nInstaller Language\n");
}

TEST_F(FakeReg, IdentifierWithoutDotRunsNothing) {
    install(reg_output("1065"));
    EXPECT_EQ(query_boot_language("P", "nodots"), "");
    EXPECT_EQ(calls(), "");
}

TEST(BootLanguage, NoRegProgramGivesEmpty) {
    std::string old = std::getenv("PATH");
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(query_boot_language("Kelvo-dravix", "io.kelvo.desktop.dravix"), "");
    ::setenv("PATH", old.c_str(), 1);
}

TEST(BootLanguage, Candidates) {
    using V = std::vector<std::string>;
    EXPECT_EQ(registry_candidates(std::nullopt, "io.kelvo.desktop.dravix"), V{"kelvo"});
    EXPECT_EQ(registry_candidates(std::nullopt, "io.kelvo"), V{"kelvo"});
    EXPECT_EQ(registry_candidates(std::nullopt, "io..x"), V{""});
    EXPECT_EQ(registry_candidates("c", "nodot"), V{"c"});
    EXPECT_EQ(registry_candidates(std::nullopt, "nodot"), V{});
}

}  // namespace
}  // namespace kelvo::app
