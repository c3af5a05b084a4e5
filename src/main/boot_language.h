#pragma once

// The boot language: the language that the installer recorded in the registry, read by running
// `reg` (absent on Linux, where the answer is always empty).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::app {

// The registry key names to try, in order: the configured name when set, then the identifier's
// second label when the identifier holds a ".".
std::vector<std::string> registry_candidates(std::optional<std::string_view> configured_name,
                                             std::string_view identifier);

// The value of the last white-space-separated token of `reg`'s output when it is an unsigned
// 32-bit decimal number (an optional "+", then digits); nothing otherwise.
std::optional<std::uint32_t> last_number_token(std::string_view output);

// "fa", "en" or "ar" for the primary language of a language id; empty for any other.
std::string boot_language_for(std::uint32_t language_id);

// Runs `reg query "HKCU\Software\<candidate>\<product>" /v "Installer Language"` for each
// candidate until one yields a number, and answers its language; empty when none does. Blocks
// until `reg` exits.
std::string query_boot_language(std::optional<std::string_view> product_name,
                                std::string_view identifier,
                                std::optional<std::string_view> configured_name = std::nullopt);

}  // namespace kelvo::app
