#include "shell/downloads.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DownloadName, KeepsOnlyASafeLastPart) {
    struct Case {
        const char* suggested;
        const char* name;
    } cases[] = {
        {"report.txt", "report.txt"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\me\\report.txt", "report.txt"},
        {"..", "download"},
        {"", "download"},
        {".bashrc", "bashrc"},
        {"  spaced  ", "spaced"},
        {"tab\tand\nnewline.txt", "tabandnewline.txt"},
        {"trailing.", "trailing"},
        {"dir/", "download"},
        {"\xda\xaf\xd8\xb2\xd8\xa7\xd8\xb1\xd8\xb4.pdf",
         "\xda\xaf\xd8\xb2\xd8\xa7\xd8\xb1\xd8\xb4.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(safe_download_name(c.suggested), c.name);
    }
}

TEST(DownloadName, CutsLongNamesOnACharacterBoundary) {
    std::string persian;
    for (int i = 0; i < 150; ++i) {
        persian += "\xd8\xa7";  // two bytes each
    }
    std::string name = safe_download_name(persian + "x");
    EXPECT_EQ(name.size(), 200u);
    EXPECT_EQ(safe_download_name(std::string(300, 'a')).size(), 200u);
}

TEST(ClaimFreeFile, NeverTakesAnExistingNameAndLeavesItsFileAlone) {
    test::TempDir dir;
    const std::string base = dir.path().string();
    std::ofstream(dir.path() / "report.txt") << "mine";
    std::ofstream(dir.path() / "report (1).txt") << "also mine";
    std::ofstream(dir.path() / ".profile") << "dot";

    struct Case {
        const char* name;
        const char* claimed;
    } cases[] = {
        {"report.txt", "report (2).txt"},
        {"report.txt", "report (3).txt"},
        {"new.txt", "new.txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {"archive.tar.gz", "archive.tar (1).gz"},
        {"README", "README"},
        {"README", "README (1)"},
        {".profile", ".profile (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto claimed = claim_free_file(base, c.name);
        ASSERT_TRUE(claimed) << claimed.error();
        EXPECT_EQ(claimed->path, base + "/" + c.claimed);
        EXPECT_EQ(fs::file_size(claimed->path), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(claimed->path.c_str(), &info), 0);
        EXPECT_EQ(info.st_ino, claimed->inode);
    }
    EXPECT_EQ(read_all(dir.path() / "report.txt"), "mine");
    EXPECT_EQ(read_all(dir.path() / "report (1).txt"), "also mine");
    EXPECT_EQ(read_all(dir.path() / ".profile"), "dot");
}

TEST(ClaimFreeFile, ALinkIsATakenNameAndIsNeverFollowed) {
    test::TempDir dir;
    fs::path target = dir.path() / "elsewhere";
    fs::create_symlink(target, dir.path() / "report.txt");
    auto claimed = claim_free_file(dir.path().string(), "report.txt");
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->path, (dir.path() / "report (1).txt").string());
    EXPECT_FALSE(fs::exists(target));
}

TEST(ClaimFreeFile, FailsWithTheReasonInAMissingDirectory) {
    test::TempDir dir;
    auto claimed = claim_free_file((dir.path() / "missing").string(), "report.txt");
    ASSERT_FALSE(claimed);
    EXPECT_NE(claimed.error().find("No such file or directory"), std::string::npos)
        << claimed.error();
}

}  // namespace
}  // namespace kelvo::shell
