#include "src/main/start_address.h"

#include <optional>

#include "platform/ui_language.h"
#include "platform/url/url.h"

namespace kelvo::app {

const url::Url* panel_start_url() {
    // Built in, so parsed once; the value is never changed, so every thread may read it.
    static const std::optional<url::Url> panel = []() -> std::optional<url::Url> {
        auto parsed = url::parse_url(PANEL_START_URL);
        if (!parsed) {
            return std::nullopt;
        }
        return std::move(*parsed);
    }();
    return panel ? &*panel : nullptr;
}

std::expected<url::Url, PanelAddressFault> parse_panel_address(std::string_view address) {
    const url::Url* panel = panel_start_url();
    if (panel == nullptr) {
        return std::unexpected(PanelAddressFault::NoPanelAddress);
    }
    auto parsed = url::parse_url(address);
    if (!parsed) {
        return std::unexpected(PanelAddressFault::BadAddress);
    }
    if (parsed->scheme() != "https" || !parsed->has_host() ||
        url::url_host_text(*parsed) != url::url_host_text(*panel)) {
        return std::unexpected(PanelAddressFault::ForeignHost);
    }
    return std::move(*parsed);
}

bool is_panel_address(std::string_view address) {
    return parse_panel_address(address).has_value();
}

std::string choose_start_address(const std::vector<std::string>& args) {
    if (args.size() >= 2 && is_panel_address(args[1])) {
        return args[1];
    }
    return std::string(PANEL_START_URL);
}

std::string window_title_for_language(std::uint16_t language_id) {
    if ((language_id & 0x3FF) == platform::kLangPersian) {
        return "دراویکس";
    }
    return "Dravix";
}

std::string window_title_for_locale() {
    return window_title_for_language(platform::user_default_ui_language());
}

}  // namespace kelvo::app
