#include "src/main/boot_language.h"

#include <cstdint>

#include "platform/process.h"

namespace kelvo::app {
namespace {

// Decodes one UTF-8 sequence at `i`, advancing it; invalid bytes give U+FFFD.
char32_t next_code_point(std::string_view text, size_t& i) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::vector<std::string> registry_candidates(std::optional<std::string_view> configured_name,
                                             std::string_view identifier) {
    std::vector<std::string> candidates;
    if (configured_name) {
        candidates.emplace_back(*configured_name);
    }
    if (auto first = identifier.find('.'); first != std::string_view::npos) {
        auto rest = identifier.substr(first + 1);
        candidates.emplace_back(rest.substr(0, rest.find('.')));
    }
    return candidates;
}

std::optional<std::uint32_t> last_number_token(std::string_view output) {
    // Token boundaries in bytes of the last token.
    size_t token_start = 0;
    size_t token_end = 0;
    bool in_token = false;
    for (size_t i = 0; i < output.size();) {
        size_t at = i;
        char32_t c = next_code_point(output, i);
        if (is_white_space(c)) {
            in_token = false;
        } else {
            if (!in_token) {
                token_start = at;
                in_token = true;
            }
            token_end = i;
        }
    }
    if (token_end == 0) {
        return std::nullopt;
    }
    std::string_view token = output.substr(token_start, token_end - token_start);
    if (token.starts_with('+')) {
        token.remove_prefix(1);
    }
    if (token.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string boot_language_for(std::uint32_t language_id) {
    switch (language_id & 0x3FF) {
        case 0x29:
            return "fa";
        case 0x09:
            return "en";
        case 0x01:
            return "ar";
        default:
            return "";
    }
}

std::string query_boot_language(std::optional<std::string_view> product_name,
                                std::string_view identifier,
                                std::optional<std::string_view> configured_name) {
    std::string product(product_name.value_or(""));
    for (const auto& candidate : registry_candidates(configured_name, identifier)) {
        std::string key = "HKCU\\Software\\" + candidate + "\\" + product;
        auto output =
            platform::run_process_for_output({"reg", {"query", key, "/v", "Installer Language"}});
        if (!output) {
            continue;
        }
        if (auto number = last_number_token(output->standard_output)) {
            return boot_language_for(*number);
        }
    }
    return "";
}

}  // namespace kelvo::app
