#pragma once

// Argument readers shared by the core command groups. Each answers the value or the error text
// the call is rejected with; a missing required key, a value of the wrong type and an unknown
// window label each get their own text, which names the key and the command.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/core.h"

namespace kelvo::shell::core {

template <typename T>
using Arg = std::expected<T, std::string>;

// The window named by the optional `label` key, or the calling window without one. Fails with
// "window `<label>` not found" for a label no open window has.
Arg<std::shared_ptr<Window>> target_window(CoreCall& call);

// A required text under `key` (`path`, `event`, `directory`, ...).
Arg<std::string> text_arg(CoreCall& call, std::string_view key);
// An optional text: a missing key or null gives none.
Arg<std::optional<std::string>> optional_text_arg(CoreCall& call, std::string_view key);
// A required array of texts under `key` (`paths`).
Arg<std::vector<std::string>> texts_arg(CoreCall& call, std::string_view key);
// A required number under `key` (`x`, `y`).
Arg<double> number_arg(CoreCall& call, std::string_view key);
// A required whole number that is not negative, at most `max`.
Arg<std::uint64_t> count_arg(CoreCall& call, std::string_view key, std::uint64_t max);
// The `rid` key: a resource id, a whole number from 1.
Arg<std::uint64_t> rid_arg(CoreCall& call);
// Bytes: an array of whole numbers 0 to 255 under `key`, or the request's raw bytes payload.
Arg<std::vector<std::uint8_t>> bytes_arg(CoreCall& call, std::string_view key);
// Any JSON value under `key`; null when the key is missing.
nlohmann::json value_arg(CoreCall& call, std::string_view key);

}  // namespace kelvo::shell::core
