// The last token of reg's output, read with Unicode's white-space rule over UTF-8 that may be
// ill-formed.

#include "src/main/boot_language.h"

#include <gtest/gtest.h>

namespace kelvo::app {
namespace {

TEST(RegOutput, TheLastTokenIsTheNumber) {
    struct Case {
        std::string output;
        std::optional<std::uint32_t> number;
    } cases[] = {
        {"    Installer Language    REG_SZ    1065\r\n\r\n", 1065},
        {"1065", 1065},
        {"+1065", 1065},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"0x429", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {" \t\r\n", std::nullopt},
        // Every White_Space character separates, in one, two and three UTF-8 bytes.
        {"x\xc2\x85"
         "1065",
         1065},
        {"x\xe1\x9a\x80"
         "1065\xe3\x80\x80",
         1065},
        {"1065\xe2\x80\xaf", 1065},
        // A byte-order mark and a zero-width space are not white space.
        {"1065\xef\xbb\xbf", std::nullopt},
        {"x \xe2\x80\x8b"
         "1065",
         std::nullopt},
        // Ill-formed bytes belong to the token they touch.
        {"x \xff"
         "1065",
         std::nullopt},
        {"1065\xe2\x80", std::nullopt},
        {"\xc0\xa0"
         "1065",
         std::nullopt},  // an overlong blank is no blank
        {"\xe2\x80 1065", 1065},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(last_number_token(c.output), c.number);
    }
}

}  // namespace
}  // namespace kelvo::app
