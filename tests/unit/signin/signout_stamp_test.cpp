/*
 * Checks the sign-out stamp, one decimal number kept in a file named signed-out-at. The parser is
 * tried on raw bytes first, then reading and writing on real directories, and last a reader thread
 * runs against a writer. Bad or missing content reads as 0, while a failed write reports false and
 * leaves what was there.
 */
#include "shared-signin/src/signout_stamp.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvo::signin {
namespace {

using test::TempDir;

TEST(SignedOutAt, ParsesOneSignedDecimalNumber) {
    // White space is trimmed at both ends, then one optional sign and digits must fill the rest.
    // Anything else gives 0, and so does a number out of range: one above the largest is neither
    // clamped nor wrapped.
    struct Case {
        std::string name;
        std::string bytes;
        std::int64_t stamp;
    } cases[] = {
        {"blank before, line feed after", " 42\n", 42},
        {"plus sign", "+42", 42},
        {"bare", "42", 42},
        {"minus sign", "-42", -42},
        {"Unicode white space",
         "\xe2\x80\x83"
         "42\xc2\xa0",
         42},
        {"largest", "9223372036854775807\n", INT64_MAX},
        {"smallest", "-9223372036854775808", INT64_MIN},
        {"empty", "", 0},
        {"white space alone", " \n", 0},
        {"lone plus", "+", 0},
        {"lone minus", "-", 0},
        {"two signs", "+-42", 0},
        {"blank inside", "4 2", 0},
        {"letter after", "42a", 0},
        {"one above the largest", "9223372036854775808", 0},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "42",
         0},
        {"invalid UTF-8", "42\xff", 0},
        {"fraction", "4.2", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_signed_out_at(c.bytes), c.stamp);
    }
}

TEST(SignedOutAt, ReadsTheFileAndGivesZeroWithoutOne) {
    TempDir temp;
    EXPECT_EQ(read_signed_out_at(temp / "missing"), 0);
    // The directory exists here but holds no stamp file.
    EXPECT_EQ(read_signed_out_at(temp.path()), 0);
    // The write also creates the missing directory.
    ASSERT_TRUE(write_signed_out_at(temp / "new", -7));
    EXPECT_EQ(test::read_text_file(temp / "new" / "signed-out-at"), "-7\n");
    EXPECT_EQ(read_signed_out_at(temp / "new"), -7);
    // Rewriting replaces the whole content.
    ASSERT_TRUE(write_signed_out_at(temp / "new", 1700000000000));
    EXPECT_EQ(test::read_text_file(temp / "new" / "signed-out-at"), "1700000000000\n");
}

TEST(SignedOutAt, DoesNotFollowALinkInPlaceOfTheFile) {
    TempDir temp;
    ASSERT_TRUE(test::write_text_file(temp / "elsewhere", "99"));
    std::filesystem::create_directory(temp / "dir");
    std::filesystem::create_symlink(temp / "elsewhere", temp / "dir" / "signed-out-at");
    // Following the link would give 99.
    EXPECT_EQ(read_signed_out_at(temp / "dir"), 0);
    EXPECT_FALSE(write_signed_out_at(temp / "dir", 5));
    EXPECT_EQ(test::read_text_file(temp / "elsewhere"), "99");
}

// A reader that runs while the stamp is rewritten again and again only ever sees whole stamps.
TEST(SignedOutAt, AReaderNeverMeetsAnEmptyOrPartialStamp) {
    TempDir temp;
    // This value and the 500 after it all have 13 digits, so a stamp cut short would read as less
    // than kFirst, and an empty file as 0. Both fall outside the accepted range.
    constexpr std::int64_t kFirst = 1'000'000'000'000;
    constexpr int kWrites = 500;
    ASSERT_TRUE(write_signed_out_at(temp.path(), kFirst));
    std::atomic<bool> writing{true};
    // Only the reader adds to this list, and the test looks at it after join(), so it needs no
    // lock.
    std::vector<std::int64_t> bad;
    std::thread reader([&] {
        while (writing.load()) {
            const std::int64_t seen = read_signed_out_at(temp.path());
            if (seen < kFirst || seen > kFirst + kWrites) {
                bad.push_back(seen);
            }
        }
    });
    for (int i = 1; i <= kWrites; ++i) {
        ASSERT_TRUE(write_signed_out_at(temp.path(), kFirst + i));
    }
    // This must come before join(), as the reader loops until it sees the change.
    writing = false;
    reader.join();
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(bad.empty()) << bad.size() << " reads saw " << bad.front();
    EXPECT_EQ(read_signed_out_at(temp.path()), kFirst + kWrites);
    // Nothing but the stamp is left in the directory.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"signed-out-at"});
}

TEST(SignedOutAt, AFailedRewriteKeepsTheOldStampAndLeavesNoTemporaryFile) {
    TempDir temp;
    // A directory under the stamp's name cannot be replaced by a file, which makes the write fail.
    std::filesystem::create_directory(temp / "signed-out-at");
    EXPECT_FALSE(write_signed_out_at(temp.path(), 5));
    EXPECT_TRUE(std::filesystem::is_directory(temp / "signed-out-at"));
    // The one entry is the blocking directory itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace kelvo::signin
