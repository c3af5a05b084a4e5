#include "context/asset_table.h"

#include <gtest/gtest.h>

#include <array>

#include "context/brotli.h"
#include "context/embedded_files.h"
#include "read_file.h"

namespace kelvo::context {
namespace {

TEST(AssetTable, IndexPageDecompressesToThePlaceholderPage) {
    const std::vector<std::uint8_t> page = test::read_file(KELVO_PLACEHOLDER_PAGE_PATH);
    ASSERT_EQ(page.size(), 472u);

    const AssetTable table = AssetTable::embedded();
    const auto bytes = table.get("/index.html");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, page);
}

TEST(AssetTable, OtherKeysYieldNothing) {
    const AssetTable table = AssetTable::embedded();
    for (const char* key : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html ",
                            "/index.html/", "//index.html", "/dist-stub/index.html"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(table.get(key).has_value());
    }
}

TEST(AssetTable, IteratesOneEntryWithItsStoredBytes) {
    const AssetTable table = AssetTable::embedded();
    ASSERT_EQ(table.entries().size(), 1u);
    const AssetEntry& entry = table.entries()[0];
    EXPECT_EQ(entry.key, "/index.html");
    // Stored bytes are the compressed stream, not the page.
    EXPECT_LT(entry.stored.size(), 472u);
    const std::span<const std::uint8_t> generated = embedded::placeholder_page_brotli();
    EXPECT_EQ(entry.stored.data(), generated.data());
    EXPECT_EQ(entry.stored.size(), generated.size());
}

TEST(AssetTable, NoContentSecurityHashes) {
    const AssetTable table = AssetTable::embedded();
    EXPECT_TRUE(table.global_csp_hashes().empty());
    EXPECT_TRUE(table.csp_hashes("/index.html").empty());
}

TEST(AssetTable, EmbeddedTablePassesVerification) {
    EXPECT_TRUE(AssetTable::embedded().verify().has_value());
}

TEST(AssetTable, CorruptStoredBytesYieldNothingAndFailVerification) {
    const std::span<const std::uint8_t> good = embedded::placeholder_page_brotli();
    const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 8);
    const std::vector<std::uint8_t> trailing = [&good] {
        std::vector<std::uint8_t> bytes(good.begin(), good.end());
        bytes.push_back(0);
        return bytes;
    }();
    const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

    for (const auto* stored : {&truncated, &trailing, &garbage}) {
        const std::array<AssetEntry, 1> entries = {AssetEntry{"/index.html", *stored}};
        const AssetTable table(entries);
        EXPECT_FALSE(table.get("/index.html").has_value());
        const auto verified = table.verify();
        ASSERT_FALSE(verified.has_value());
        EXPECT_NE(verified.error().find("/index.html"), std::string::npos) << verified.error();
    }
}

TEST(AssetTable, KeyWithoutLeadingSlashFailsVerification) {
    const std::array<AssetEntry, 1> entries = {
        AssetEntry{"index.html", embedded::placeholder_page_brotli()}};
    EXPECT_FALSE(AssetTable(entries).verify().has_value());
}

TEST(Brotli, StreamDeclaresA22BitWindow) {
    // A Brotli stream opens with its window size (RFC 7932, section 9.1): a 1 bit, then three
    // bits n, for a window of 17 + n bits when n is not 0. Checking it keeps the build's -w 22
    // honest.
    const std::span<const std::uint8_t> stored = embedded::placeholder_page_brotli();
    ASSERT_FALSE(stored.empty());
    const std::uint8_t first = stored[0];
    ASSERT_EQ(first & 1, 1);  // not the 16-bit window
    const int n = (first >> 1) & 7;
    ASSERT_NE(n, 0);  // a four-bit code, which covers windows 18 to 24
    EXPECT_EQ(17 + n, 22);
}

}  // namespace
}  // namespace kelvo::context
