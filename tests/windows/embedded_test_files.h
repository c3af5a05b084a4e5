#pragma once

// Files that the Windows tests compare against, embedded when the tests are built so that no
// path has to travel from the build machine into the Windows program.

#include <cstdint>
#include <span>

namespace kelvo::test::embedded {

// desktop-icons/icon.ico, the file the icon group is compiled from.
std::span<const std::uint8_t> application_icon_ico();
// src/main/kelvo-dravix.manifest, the application manifest as written in the tree.
std::span<const std::uint8_t> application_manifest();
// tests/data/credential: one record's JSON text and the blob every backend stores for it.
std::span<const std::uint8_t> shared_record_json();
std::span<const std::uint8_t> shared_record_utf16le();

}  // namespace kelvo::test::embedded
