#include "shell/bridge_message.h"

#include <array>

namespace kelvo::shell {
namespace {

using nlohmann::json;

// Builds the value like the library's own DOM parser, and stops the parse at the depth limit.
class DepthLimitedBuilder {
public:
    explicit DepthLimitedBuilder(json& result) : m_dom(result, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return m_dom.number_float(value, text);
    }
    bool string(json::string_t& value) { return m_dom.string(value); }
    bool binary(json::binary_t& value) { return m_dom.binary(value); }
    bool start_object(std::size_t size) { return enter() && m_dom.start_object(size); }
    bool key(json::string_t& value) { return m_dom.key(value); }
    bool end_object() {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array() {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    bool enter() { return ++m_depth <= kMaxBridgeMessageDepth; }

    nlohmann::detail::json_sax_dom_parser<json> m_dom;
    int m_depth = 0;
};

// Compares without stopping at the first difference.
bool same_text(std::string_view a, std::string_view b) {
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
        const int v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) {
            return std::nullopt;  // a character outside the alphabet, or "=" before the end
        }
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
    if (key.empty() || text.size() < key_part || !text.starts_with(head) ||
        !same_text(text.substr(head.size(), key.size()), key) ||
        text.substr(head.size() + key.size(), tail.size()) != tail) {
        return std::unexpected(std::monostate{});
    }

    json message;
    DepthLimitedBuilder builder(message);
    if (!json::sax_parse(text.begin(), text.end(), &builder) || !message.is_object()) {
        return std::unexpected(std::monostate{});
    }
    auto command = message.find("c");
    if (command == message.end() || !command->is_string()) {
        return std::unexpected(std::monostate{});
    }
    auto args = message.find("p");
    auto bytes = message.find("b");
    BridgeMessage result;
    result.command = std::move(command->get_ref<std::string&>());
    if (bytes != message.end()) {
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
        result.payload = json::object();
    }
    return result;
}

}  // namespace kelvo::shell
