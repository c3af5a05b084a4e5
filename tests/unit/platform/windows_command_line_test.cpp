// The Windows command line that the process layer builds: the quoting that CommandLineToArgvW
// undoes. The Windows tests read the same arguments back in a real child.

#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

namespace kelvo::platform {
namespace {

TEST(WindowsCommandLine, QuotesOnlyWhereTheSplitterNeedsIt) {
    struct Case {
        std::string argument;
        std::string quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"a\tb", "\"a\tb\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        // Backslashes stand for themselves unless a quote follows them.
        {"C:\\dir\\file", "C:\\dir\\file"},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\a dir\\", "\"C:\\a dir\\\\\""},
        {"x\\\\", "x\\\\"},
        {"\\\\ \\", "\"\\\\ \\\\\""},
        {"/UPDATE", "/UPDATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
    }
}

TEST(WindowsCommandLine, TheInstallerLaunchKeepsItsEmptyTitle) {
    auto line = windows_command_line(
        "cmd",
        {"/C", "start", "", "C:\\Users\\a b\\kelvo-update\\Setup.exe", "/S", "/UPDATE", "/R"});
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "cmd /C start \"\" \"C:\\Users\\a b\\kelvo-update\\Setup.exe\" /S /UPDATE /R");
}

TEST(WindowsCommandLine, TheProgramNameIsQuotedWholeAndCannotHoldAQuote) {
    EXPECT_EQ(windows_command_line("C:\\Program Files\\x.exe", {}).value_or(""),
              "\"C:\\Program Files\\x.exe\"");
    EXPECT_EQ(windows_command_line("reg", {"query"}).value_or(""), "reg query");
    EXPECT_FALSE(windows_command_line("a\"b", {}));
    EXPECT_FALSE(windows_command_line("", {}));
}

}  // namespace
}  // namespace kelvo::platform
