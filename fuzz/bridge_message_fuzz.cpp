// libFuzzer target for the bridge's reading of page messages: the JSON reader, checked against
// nlohmann::json on every input; the strict base64 of binary payloads, checked both ways against
// a plain encoder; and the message reader itself, whose every accepted message must have come
// with the key.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "shell/bridge_message.h"
#include "shell/json_text.h"

namespace {

using kelvo::fuzz::require;
namespace shell = kelvo::shell;

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

std::string encode_base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
                kAlphabet[v & 63]};
    }
    if (bytes.size() - i == 1) {
        const unsigned v = bytes[i] << 16;
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
    } else if (bytes.size() - i == 2) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
    }
    return out;
}

// Arrays and objects nested in `value`, itself included.
int depth_of(const nlohmann::json& value) {
    if (!value.is_structured()) {
        return 0;
    }
    int deepest = 0;
    for (const auto& item : value) {
        deepest = std::max(deepest, depth_of(item));
    }
    return deepest + 1;
}

void check_json(std::string_view text) {
    const auto ours = shell::parse_json_text(text, shell::kMaxBridgeMessageDepth);
    if (text.find('\0') != std::string_view::npos) {
        // A raw NUL is never JSON. (nlohmann takes it for the end of the input and reads only
        // what stands before it, so it is no reference here.)
        require(!ours);
        return;
    }
    const auto theirs = nlohmann::json::parse(text, nullptr, false);
    if (ours) {
        require(!theirs.is_discarded() && *ours == theirs);
    } else if (!theirs.is_discarded()) {
        // The only text refused that nlohmann takes is one nested too deep.
        require(depth_of(theirs) > shell::kMaxBridgeMessageDepth);
    }
}

void check_base64(std::string_view text) {
    if (const auto bytes = shell::decode_base64_strict(text)) {
        require(encode_base64(*bytes) == text);  // strict: only the one canonical form
    }
    const std::vector<std::uint8_t> raw(text.begin(), text.end());
    require(shell::decode_base64_strict(encode_base64(raw)) == raw);
}

void check_message(std::string_view rest) {
    // Half the inputs carry the key part, so the reader gets past its first check.
    std::string text;
    if (!rest.empty() && (rest[0] & 1) != 0) {
        text = std::string(R"({"k":")") + std::string(kKey) + R"(","c":)";
        rest.remove_prefix(1);
    }
    text += rest;
    const auto message = shell::read_bridge_message(text, kKey);
    if (!message) {
        return;
    }
    require(text.starts_with(std::string(R"({"k":")") + std::string(kKey) + "\""));
    if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&message->payload)) {
        // The payload is the message's "b" member as JSON reads it (blanks may stand around
        // the colon, and a later duplicate key wins).
        const auto reference = nlohmann::json::parse(text, nullptr, false);
        require(!reference.is_discarded() && reference.value("b", "") == encode_base64(*bytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = kelvo::fuzz::split_fuzz_input(data, size);
    switch (input.selector % 3) {
        case 0:
            check_json(input.all);
            break;
        case 1:
            check_base64(input.all);
            break;
        default:
            check_message(input.all);
            break;
    }
    return 0;
}
