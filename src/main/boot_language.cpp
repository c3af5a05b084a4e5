#include "src/main/boot_language.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "platform/process.h"

namespace kelvo::app {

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
    // Byte bounds of the last token. Ill-formed bytes (U8_NEXT gives a negative value) read as
    // U+FFFD, which is no white space.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(output.data());
    const auto length = static_cast<std::int32_t>(output.size());
    std::int32_t token_start = 0;
    std::int32_t token_end = 0;
    bool in_token = false;
    for (std::int32_t i = 0; i < length;) {
        std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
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
    std::string_view token = output.substr(static_cast<size_t>(token_start),
                                           static_cast<size_t>(token_end - token_start));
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
