// The shipped icon files: the sizes and formats the program's icon group and bundle expect.

#include <gtest/gtest.h>

#include <string>

#include "context/embedded_files.h"
#include "read_file.h"

namespace kelvo::context {
namespace {

// Reads a little-endian number: bytes 2c 01 give 0x2c | 0x100 = 300. Nothing checks the range, so
// at + 1 must be below b.size().
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | (u16(b, at + 2) << 16);
}
// PNG stores its numbers big-endian, unlike the icon directory. The first byte is made unsigned
// before the shift, because a byte of 0x80 or more promoted to int would not fit after moving up
// 24 bits.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

const std::string kIconDir = KELVO_ICON_DIR;
// Eight bytes with no zero among them, so building the string from a plain literal keeps them all.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// Width, height, bit depth and colour type of a PNG stream that starts at `at`.
struct PngHeader {
    std::uint32_t width, height, depth, colour_type;
};
// After the 8-byte signature come the chunk's length (4) and its type (4), so the width is at 16,
// the height at 20, then one byte each for depth and colour type. The stream needs at least 26
// bytes from `at`.
PngHeader png_header(const std::vector<std::uint8_t>& b, std::size_t at) {
    EXPECT_EQ(std::string(b.begin() + at, b.begin() + at + 8), kPngSignature);
    EXPECT_EQ(std::string(b.begin() + at + 12, b.begin() + at + 16), "IHDR");
    return {be32(b, at + 16), be32(b, at + 20), b[at + 24], b[at + 25]};
}

TEST(IconFile, SevenImagesOfTheExpectedSizesAndFormats) {
    const std::vector<std::uint8_t> ico = test::read_file(kIconDir + "/icon.ico");
    ASSERT_GE(ico.size(), 6u + 7 * 16);
    EXPECT_EQ(u16(ico, 0), 0u);
    EXPECT_EQ(u16(ico, 2), 1u);  // an icon, not a cursor
    ASSERT_EQ(u16(ico, 4), 7u);

    struct Expected {
        std::uint32_t side;
        std::uint32_t bytes;  // 0: a PNG, whose size is whatever the encoder made
    };
    // Bitmap sizes are header + pixels + mask, with mask rows padded to four bytes. For side 16
    // that is 40 + 16 * 16 * 4 + 16 * 4 = 1128; for side 48 a mask row takes 8 bytes, so 40 + 9216
    // + 384 = 9640.
    const Expected expected[] = {{16, 1128},  {24, 2440},   {32, 4264}, {48, 9640},
                                 {64, 16936}, {128, 67624}, {256, 0}};
    // The first image must start at 118, right behind the directory, and the others must follow in
    // entry order without gaps.
    std::size_t next_offset = 6 + 7 * 16;
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        const std::size_t entry = 6 + 16 * i;
        const std::uint32_t side = expected[i].side;
        // The directory has one byte for a side, so 256 is stored as 0.
        EXPECT_EQ(ico[entry] == 0 ? 256u : ico[entry], side);
        EXPECT_EQ(ico[entry + 1] == 0 ? 256u : ico[entry + 1], side);
        EXPECT_EQ(u16(ico, entry + 4), 1u);   // planes
        EXPECT_EQ(u16(ico, entry + 6), 32u);  // bits a pixel
        const std::uint32_t size = u32(ico, entry + 8);
        const std::uint32_t offset = u32(ico, entry + 12);
        EXPECT_EQ(offset, next_offset);
        // Stops the test before the reads at `offset` could run past the file.
        ASSERT_LE(std::size_t{offset} + size, ico.size());
        next_offset = offset + size;

        if (expected[i].bytes != 0) {
            EXPECT_EQ(size, expected[i].bytes);
            EXPECT_EQ(u32(ico, offset), 40u);           // BITMAPINFOHEADER
            EXPECT_EQ(u32(ico, offset + 4), side);      // width
            EXPECT_EQ(u32(ico, offset + 8), 2 * side);  // colour rows and mask rows
            EXPECT_EQ(u16(ico, offset + 12), 1u);       // planes
            EXPECT_EQ(u16(ico, offset + 14), 32u);      // bits a pixel
            EXPECT_EQ(u32(ico, offset + 16), 0u);       // uncompressed
        } else {
            const PngHeader png = png_header(ico, offset);
            EXPECT_EQ(png.width, 256u);
            EXPECT_EQ(png.height, 256u);
            EXPECT_EQ(png.depth, 8u);
            EXPECT_EQ(png.colour_type, 6u);  // RGBA
        }
    }
    // No bytes may be left over after the last image.
    EXPECT_EQ(next_offset, ico.size());
}

TEST(IconFile, EmbeddedIconIsTheShippedFile) {
    const std::vector<std::uint8_t> ico = test::read_file(kIconDir + "/icon.ico");
    const std::span<const std::uint8_t> embedded = embedded::application_icon_ico();
    EXPECT_EQ(std::vector<std::uint8_t>(embedded.begin(), embedded.end()), ico);
}

TEST(IconFile, BundlePngsHaveTheirNamedSizes) {
    const struct {
        const char* name;
        std::uint32_t side;
    } files[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::vector<std::uint8_t> png = test::read_file(kIconDir + "/" + file.name);
        // The signature (8) and the complete IHDR chunk (4 + 4 + 13 + 4 = 25).
        ASSERT_GE(png.size(), 33u);
        const PngHeader header = png_header(png, 0);
        EXPECT_EQ(header.width, file.side);
        EXPECT_EQ(header.height, file.side);
        EXPECT_EQ(header.depth, 8u);
        EXPECT_EQ(header.colour_type, 6u);
    }
    const std::vector<std::uint8_t> large = test::read_file(kIconDir + "/icon.png");
    ASSERT_GE(large.size(), 33u);
    const PngHeader header = png_header(large, 0);
    EXPECT_EQ(header.width, header.height);
    EXPECT_GE(header.width, 256u);
}

}  // namespace
}  // namespace kelvo::context
