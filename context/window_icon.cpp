#include "context/window_icon.h"

#include <cstddef>

namespace kelvo::context {

namespace {

// Icon files are little-endian throughout.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kDirectoryEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kUncompressed = 0;  // BI_RGB

}  // namespace

std::expected<RgbaImage, std::string> decode_first_ico_image(std::span<const std::uint8_t> ico) {
    if (ico.size() < kDirectoryHeaderSize + kDirectoryEntrySize) {
        return std::unexpected("icon file is too short for its directory");
    }
    if (read_u16(ico, 0) != 0 || read_u16(ico, 2) != 1) {
        return std::unexpected("not an icon file");
    }
    if (read_u16(ico, 4) == 0) {
        return std::unexpected("icon file holds no image");
    }
    const std::size_t entry = kDirectoryHeaderSize;
    // A stored side of 0 means 256 pixels.
    const std::uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
    const std::uint32_t height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
    const std::uint32_t size = read_u32(ico, entry + 8);
    const std::uint32_t offset = read_u32(ico, entry + 12);
    if (offset > ico.size() || size > ico.size() - offset) {
        return std::unexpected("first icon image lies outside the file");
    }
    const std::span<const std::uint8_t> image = ico.subspan(offset, size);
    if (image.size() >= 4 && image[0] == 0x89 && image[1] == 'P' && image[2] == 'N' &&
        image[3] == 'G') {
        return std::unexpected("first icon image is a PNG, not a bitmap");
    }
    if (image.size() < kBitmapHeaderSize || read_u32(image, 0) != kBitmapHeaderSize) {
        return std::unexpected("first icon image has no bitmap header");
    }
    const auto header_width = static_cast<std::int32_t>(read_u32(image, 4));
    const auto header_height = static_cast<std::int32_t>(read_u32(image, 8));
    if (header_width <= 0 || static_cast<std::uint32_t>(header_width) != width ||
        header_height <= 0 || static_cast<std::uint32_t>(header_height) != 2 * height) {
        return std::unexpected("first icon image's bitmap size disagrees with its directory entry");
    }
    if (read_u16(image, 12) != 1 || read_u16(image, 14) != 32 ||
        read_u32(image, 16) != kUncompressed) {
        return std::unexpected("first icon image is not an uncompressed 32-bit bitmap");
    }
    const std::size_t row_bytes = std::size_t{width} * 4;
    const std::size_t mask_row_bytes = (std::size_t{width} + 31) / 32 * 4;
    if (image.size() < kBitmapHeaderSize + (row_bytes + mask_row_bytes) * height) {
        return std::unexpected("first icon image is shorter than its pixels and mask");
    }

    RgbaImage out;
    out.width = width;
    out.height = height;
    out.rgba.resize(row_bytes * height);
    const std::span<const std::uint8_t> pixels = image.subspan(kBitmapHeaderSize);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The bitmap's first row is the picture's bottom row.
        const std::uint8_t* src = pixels.data() + (height - 1 - y) * row_bytes;
        std::uint8_t* dst = out.rgba.data() + y * row_bytes;
        for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return out;
}

}  // namespace kelvo::context
