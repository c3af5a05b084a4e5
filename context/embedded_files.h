#pragma once

// Files that the build embeds into the program. the build generates the definitions from
// the files named below, so nothing here is read from disk when the program runs.

#include <cstdint>
#include <span>

namespace kelvo::context::embedded {

// The placeholder local page, dist-stub/index.html, compressed with Brotli when the program is
// built (quality 11, 22-bit window).
std::span<const std::uint8_t> placeholder_page_brotli();

// The application icon file, desktop-icons/icon.ico, byte for byte as it is shipped.
std::span<const std::uint8_t> application_icon_ico();

}  // namespace kelvo::context::embedded
