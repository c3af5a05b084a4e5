#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelvo::context {

// Decompresses one complete Brotli stream. Fails with a short description when the stream is
// corrupt, ends early, or is followed by further bytes.
std::expected<std::vector<std::uint8_t>, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed);

}  // namespace kelvo::context
