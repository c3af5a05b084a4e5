/*
 * Checks decode_first_ico_image() on small icon files built in memory and on the embedded
 * application icon. tiny_ico() writes a valid one-image file through put_u16() and put_u32(); the
 * refusal test then damages copies of it at fixed byte positions, so those positions depend on the
 * layout tiny_ico() writes. The last test compares the decoded pixels with the shipped file's own
 * bytes.
 */
#include "context/window_icon.h"

#include <gtest/gtest.h>

#include "context/embedded_files.h"
#include "read_file.h"

namespace kelvo::context {
namespace {

// Low byte first, as icon files store numbers; bits above the sixteenth are dropped.
void put_u16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put_u16(b, v & 0xffff);
    put_u16(b, v >> 16);
}

// A one-image icon file holding a 2 x 2, 32-bit bitmap with the given BGRA bytes, bottom row
// first, as icon files store them.
std::vector<std::uint8_t> tiny_ico(const std::vector<std::uint8_t>& bgra_bottom_up,
                                   std::uint16_t bits = 32) {
    std::vector<std::uint8_t> image;
    put_u32(image, 40);
    put_u32(image, 2);
    // The header's height counts the colour rows and the mask rows: 2 + 2 for an image two pixels
    // high.
    put_u32(image, 4);
    put_u16(image, 1);
    put_u16(image, bits);
    // Six zero fields bring the header to its 40 bytes; the first of them, at offset 16, is the
    // compression, where 0 means uncompressed.
    for (int i = 0; i < 6; ++i) {
        put_u32(image, 0);
    }
    image.insert(image.end(), bgra_bottom_up.begin(), bgra_bottom_up.end());
    image.insert(image.end(), 2 * 4, 0);  // AND mask: two rows of four bytes

    std::vector<std::uint8_t> ico;
    put_u16(ico, 0);
    put_u16(ico, 1);
    put_u16(ico, 1);
    ico.push_back(2);
    ico.push_back(2);
    ico.push_back(0);
    ico.push_back(0);
    put_u16(ico, 1);
    // Stays 32 whatever `bits` is, so the 24-bit case differs from a good file in the bitmap
    // header alone.
    put_u16(ico, 32);
    put_u32(ico, static_cast<std::uint32_t>(image.size()));
    // The image starts at byte 22, behind the directory and its single entry; the refusal cases
    // count from there.
    put_u32(ico, 6 + 16);
    ico.insert(ico.end(), image.begin(), image.end());
    return ico;
}

TEST(DecodeFirstIcoImage, TurnsBottomUpBgraIntoTopDownRgba) {
    // Bottom row: pixels A, B; top row: pixels C, D.
    const std::vector<std::uint8_t> bgra = {
        0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14,  // A B
        0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34,  // C D
    };
    // Pixel A shows both changes: 01 02 03 04 becomes 03 02 01 04, with alpha left in place, and
    // its row moves from first to last.
    const auto image = decode_first_ico_image(tiny_ico(bgra));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    const std::vector<std::uint8_t> rgba = {
        0x23, 0x22, 0x21, 0x24, 0x33, 0x32, 0x31, 0x34,  // C D
        0x03, 0x02, 0x01, 0x04, 0x13, 0x12, 0x11, 0x14,  // A B
    };
    EXPECT_EQ(image->rgba, rgba);
}

TEST(DecodeFirstIcoImage, RefusesMalformedFiles) {
    // The undamaged file must decode, or the refusals below would prove nothing.
    const std::vector<std::uint8_t> good = tiny_ico(std::vector<std::uint8_t>(16, 0x80));
    ASSERT_TRUE(decode_first_ico_image(good).has_value());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // The file has 22 + 40 + 16 + 8 = 86 bytes; dropping 12 takes the mask and the last pixel.
    cases.push_back({"cut inside the pixels", {good.begin(), good.end() - 12}});
    auto cursor = good;
    // Low byte of the type field: 1 is an icon, 2 a cursor.
    cursor[2] = 2;
    cases.push_back({"a cursor file", cursor});
    auto no_images = good;
    no_images[4] = 0;
    cases.push_back({"no images", no_images});
    auto far_offset = good;
    // Low byte of the entry's offset field, at 6 + 12; the offset goes from 22 to 255, beyond the
    // 86 bytes.
    far_offset[18] = 0xff;
    cases.push_back({"offset past the end", far_offset});
    auto wrong_height = good;
    wrong_height[22 + 8] = 2;  // header height not doubled
    cases.push_back({"height not doubled", wrong_height});
    cases.push_back({"24 bits a pixel", tiny_ico(std::vector<std::uint8_t>(16, 0), 24)});
    auto compressed = good;
    compressed[22 + 16] = 3;  // BI_BITFIELDS
    cases.push_back({"bit fields", compressed});
    auto png = good;
    const std::uint8_t signature[] = {0x89, 'P', 'N', 'G'};
    // Puts the PNG signature's first four bytes where the bitmap header's size was.
    std::copy(std::begin(signature), std::end(signature), png.begin() + 22);
    cases.push_back({"a PNG image", png});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = decode_first_ico_image(c.bytes);
        ASSERT_FALSE(image.has_value());
        EXPECT_FALSE(image.error().empty());
    }
}

TEST(DecodeFirstIcoImage, ApplicationIconGivesThe16PixelImage) {
    const auto image = decode_first_ico_image(embedded::application_icon_ico());
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, 16u);
    EXPECT_EQ(image->height, 16u);
    ASSERT_EQ(image->rgba.size(), 1024u);

    // Compare with the shipped file's first image: its pixels start after the 6-byte directory,
    // seven 16-byte entries and the 40-byte bitmap header.
    const std::vector<std::uint8_t> ico =
        test::read_file(std::string(KELVO_ICON_DIR) + "/icon.ico");
    ASSERT_GE(ico.size(), 6u + 7 * 16 + 1128);
    const std::size_t pixels = 6 + 7 * 16 + 40;
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            // Stored rows run upwards, so row y from the top is stored row 15 - y: the top row is
            // the last one in the file.
            const std::uint8_t* bgra = &ico[pixels + ((15 - y) * 16 + x) * 4];
            const std::uint8_t* rgba = &image->rgba[(y * 16 + x) * 4];
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(rgba[0], bgra[2]);
            EXPECT_EQ(rgba[1], bgra[1]);
            EXPECT_EQ(rgba[2], bgra[0]);
            EXPECT_EQ(rgba[3], bgra[3]);
        }
    }
}

}  // namespace
}  // namespace kelvo::context
