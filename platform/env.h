#pragma once

// Process environment. Reads and writes go through the C library's environment, so they are not
// safe against concurrent writers; the program only writes the environment in main, before any
// other thread of its own exists.

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// The variable's value as raw bytes, or nothing when it is not set. An empty value is a value.
std::optional<std::string> read_env_raw(std::string_view name);

// The variable's value when it is set and valid UTF-8; nothing otherwise.
std::optional<std::string> read_env_text(std::string_view name);

// Sets the variable, replacing any value. Answers false when the system refuses (an invalid name
// or no memory).
[[nodiscard]] bool write_env(std::string_view name, std::string_view value);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace kelvo::platform
