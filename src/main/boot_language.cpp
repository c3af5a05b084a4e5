#include "src/main/boot_language.h"

#include <cstdint>

#include "platform/process.h"
#include "shared-signin/src/url/unicode_space.h"

namespace kelvo::app {
namespace {

// The byte length of the White_Space character that begins at `at`, or 0 when none does.
std::size_t white_space_length_at(std::string_view text, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = lead < 0x80             ? 1
                         : (lead & 0xE0) == 0xC0 ? 2
                         : (lead & 0xF0) == 0xE0 ? 3
                                                 : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    char32_t cp = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (byte(at + k) & 0x3F);
    }
    // Overlong forms are ill-formed and so never white space.
    if ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800)) {
        return 0;
    }
    return signin::is_unicode_white_space(cp) ? length : 0;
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
    // Byte bounds of the last token. Every White_Space character is a well-formed sequence of at
    // most three bytes that starts on a byte of its own, so a byte that does not begin one is
    // part of a token; ill-formed bytes, which read as U+FFFD, are no white space either.
    std::size_t token_start = 0;
    std::size_t token_end = 0;
    bool in_token = false;
    for (std::size_t i = 0; i < output.size();) {
        if (std::size_t length = white_space_length_at(output, i); length > 0) {
            in_token = false;
            i += length;
            continue;
        }
        if (!in_token) {
            token_start = i;
            in_token = true;
        }
        token_end = ++i;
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
        // `reg` is a console program: started from the windowed program it would flash a console.
        auto output = platform::run_process_for_output(
            {"reg", {"query", key, "/v", "Installer Language"}, platform::kCreateNoWindow});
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
