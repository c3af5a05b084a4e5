#pragma once

// A JSON reader for the page bridge's messages.
//
// A page's message is one JSON text that may carry megabytes in a single string (the chunks of
// an update download). A general-purpose parser that reads such a string byte by byte into a
// growing buffer spends more time there than the web view spends delivering the message, so this
// reader copies plain runs of a string in one piece, eight bytes checked at a time. It takes RFC
// 8259 JSON as nlohmann::json::parse does (UTF-8 checked, surrogate pairs joined, lone
// surrogates refused, integers as signed or unsigned 64-bit where they fit, later duplicate keys
// winning), with two differences: a raw NUL byte is refused wherever it stands (nlohmann takes
// it for the end of the input), and a nesting limit keeps a hostile message from exhausting
// the stack.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kelvo::shell {

// The value of `text`, or nothing when it is not one JSON value (surrounding white space
// allowed) or nests arrays and objects deeper than `max_depth`. Any thread.
std::optional<nlohmann::json> parse_json_text(std::string_view text, int max_depth);

}  // namespace kelvo::shell
