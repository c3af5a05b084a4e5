#include "src/main/start_address.h"

#include "platform/ui_language.h"
#include "platform/url/url.h"

namespace kelvo::app {

bool is_panel_address(std::string_view address) {
    auto parsed = url::parse_url(address);
    if (!parsed) {
        return false;
    }
    auto panel = url::parse_url(PANEL_START_URL);
    if (!panel) {
        return false;
    }
    return is_panel_url(*parsed, *panel);
}

bool is_panel_url(const url::Url& address, const url::Url& panel) {
    return address.scheme() == "https" && address.has_host() &&
           url::url_host_text(address) == url::url_host_text(panel);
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
