#pragma once

// The text of a page's call as the shell's page script writes it, and its strict reading. Plain
// C++: the bridge hands the text over once the web view's value has passed the length check.
//
// The page script writes exactly
//     {"k":"<invoke key>","c":<command as a JSON text>}                     (no arguments)
//     {"k":"<invoke key>","c":<command as a JSON text>,"p":<arguments as JSON>}
//     {"k":"<invoke key>","c":<command as a JSON text>,"b":"<bytes in base64>"}
// so the key is checked on the text itself, before anything is parsed or copied.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvo::shell {

// The longest message the bridge converts, in UTF-16 code units as the page counts them. The
// largest legitimate message is an update chunk of a few MiB of base64; 64 Mi units leave wide
// room for it while a message meant to exhaust memory is refused before it is copied.
inline constexpr std::size_t kMaxBridgeMessageLength = 64u * 1024 * 1024;

// The deepest nesting of arrays and objects in a message, the message object included. Deeper
// arguments are refused while parsing, so no later step (copying, writing out) can run out of
// stack on them.
inline constexpr int kMaxBridgeMessageDepth = 128;

// The refusal text of every message that is not a well-formed call holding the key.
inline constexpr const char* kInvalidInvokeMessage = "invalid invoke message";

struct BridgeMessage {
    std::string command;
    // The named arguments (an empty object when none were sent) or the bytes.
    std::variant<nlohmann::json, std::vector<std::uint8_t>> payload;
};

// Reads a message. Fails (with no detail: the caller answers kInvalidInvokeMessage) unless the
// text starts with the key part exactly, is one JSON object within the depth limit, holds a text
// "c" and at most one of "p" and "b", and "b" is strict base64.
std::expected<BridgeMessage, std::monostate> read_bridge_message(std::string_view text,
                                                                 std::string_view key);

// Strict base64 (the standard alphabet): a length that is a multiple of four, "=" only as the
// one or two last characters, the unused low bits of the last character zero, nothing else.
std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text);

}  // namespace kelvo::shell
