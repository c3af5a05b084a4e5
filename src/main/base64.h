#pragma once

// The program's own base64 decoder, as the update download reads the page's chunks.
//
// The standard alphabet ("A"-"Z" 0-25, "a"-"z" 26-51, "0"-"9" 52-61, "+" 62, "/" 63). Tab, line
// feed, carriage return and space are skipped. The first "=" ends the text: whatever follows it
// is ignored. Any other byte before that makes the text bad. Each symbol adds 6 bits and every 8
// bits held become one byte, oldest first; bits left over at the end are dropped, and neither the
// length nor the padding is checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kelvo::app {

// The room `decode_base64_into` needs for a text of `text_size` bytes: about three bytes for
// every four characters, and a few more that the decoder may scribble on past the decoded bytes.
constexpr std::size_t base64_decode_capacity(std::size_t text_size) {
    return text_size / 4 * 3 + 3 + 8;
}

// Decodes `text` into the front of `out`, which must hold at least
// base64_decode_capacity(text.size()) bytes. Answers the number of decoded bytes, or nothing when
// the text is bad; `out` may then hold anything. Any thread; no allocation.
std::optional<std::size_t> decode_base64_into(std::string_view text, std::span<std::uint8_t> out);

}  // namespace kelvo::app
