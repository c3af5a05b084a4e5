#pragma once

// The default window icon, decoded from the first image of the embedded application icon file.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelvo::context {

// An image as 4 bytes a pixel in the order red, green, blue, alpha; rows from top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Decodes the first image of an icon file (.ico). The image must be a 32-bit uncompressed
// device-independent bitmap: a 40-byte header whose height counts the colour rows and the mask
// rows, the colour rows bottom-up in blue, green, red, alpha order, then the 1-bit mask. The
// colour rows are turned top-down into RGBA; the alpha channel is taken as stored and the mask is
// not consulted. Fails with a description for a malformed file or any other kind of first image
// (a PNG, fewer bits a pixel, a compressed bitmap).
std::expected<RgbaImage, std::string> decode_first_ico_image(std::span<const std::uint8_t> ico);

}  // namespace kelvo::context
