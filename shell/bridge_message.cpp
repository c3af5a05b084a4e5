/*
 * Turns the text of a page's call into a command and its payload, or refuses it without a reason.
 * The raw text must first open with the exact key part; only then is it parsed as JSON with a
 * depth limit, and its members are checked. Byte payloads go through the base64 decoder, which
 * refuses the whole text at the first fault. Nothing is kept between calls but the decoder's
 * constant lookup table.
 */
#include "shell/bridge_message.h"

#include <array>

#include "shell/json_text.h"

namespace kelvo::shell {
namespace {

using nlohmann::json;

// Compares without stopping at the first difference.
bool same_text(std::string_view a, std::string_view b) {
    // Equal lengths also keep `b[i]` in range below.
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64_strict(std::string_view text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(alphabet[i])] = i;
        }
        return t;
    }();
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Only the last two characters can count as padding; an earlier "=" stays among the digits and
    // is refused by the table.
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    }
    const std::size_t digits = text.size() - padding;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // The cast keeps bytes above 127 from becoming a negative index where char is signed.
        const int v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) {
            return std::nullopt;  // a character outside the alphabet, or "=" before the end
        }
        // Only the low `bits` bits are still pending; older ones may shift out of the top. "TQ=="
        // gives 19 and 16, so 1232 in 12 bits: byte 77 comes out and the 4 left are zero. "TR=="
        // gives 1233, leaves 1 and is refused.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    // One "=" leaves 2 bits over, two leave 4; they must be zero, so each byte string has one
    // spelling only.
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

std::expected<BridgeMessage, std::monostate> read_bridge_message(std::string_view text,
                                                                 std::string_view key) {
    const std::string_view head = "{\"k\":\"";
    const std::string_view tail = "\",";
    const std::size_t key_part = head.size() + key.size() + tail.size();
    // The size test comes first because `substr` throws when its start lies past the end. An empty
    // key is refused, or a text with an empty "k" would match.
    if (key.empty() || text.size() < key_part || !text.starts_with(head) ||
        !same_text(text.substr(head.size(), key.size()), key) ||
        text.substr(head.size() + key.size(), tail.size()) != tail) {
        return std::unexpected(std::monostate{});
    }

    // The bridge's own reader: it copies long strings (update chunks) in one piece and stops at
    // the nesting limit.
    auto parsed = parse_json_text(text, kMaxBridgeMessageDepth);
    if (!parsed || !parsed->is_object()) {
        return std::unexpected(std::monostate{});
    }
    json& message = *parsed;
    auto command = message.find("c");
    if (command == message.end() || !command->is_string()) {
        return std::unexpected(std::monostate{});
    }
    auto args = message.find("p");
    auto bytes = message.find("b");
    BridgeMessage result;
    result.command = std::move(command->get_ref<std::string&>());
    if (bytes != message.end()) {
        // Having both members is refused, even when "p" is null.
        if (args != message.end() || !bytes->is_string()) {
            return std::unexpected(std::monostate{});
        }
        auto decoded = decode_base64_strict(bytes->get_ref<const std::string&>());
        if (!decoded) {
            return std::unexpected(std::monostate{});
        }
        result.payload = std::move(*decoded);
    } else if (args != message.end()) {
        result.payload = std::move(*args);
    } else {
        // Without this the payload would be a JSON null, the variant's default.
        result.payload = json::object();
    }
    return result;
}

}  // namespace kelvo::shell
