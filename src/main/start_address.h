#pragma once

// The start address of window "main", the host rule behind every address check of the shell, and
// the window title.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/build_config.h"
#include "platform/url/url.h"

namespace kelvo::app {

// The built-in panel address: the platform origin, "/app/dravix" and the fixed query.
inline constexpr std::string_view PANEL_START_URL = build::kPanelStartUrl;

// PANEL_START_URL as the URL parser reads it, parsed on the first call; null when it does not
// parse. Any thread.
const url::Url* panel_start_url();

// Why an address is not one on the panel host.
enum class PanelAddressFault {
    NoPanelAddress,  // PANEL_START_URL itself does not parse
    BadAddress,      // the address does not parse
    ForeignHost,     // not https, no host, or another host
};

// The host rule: `address` parses as an absolute address, has scheme "https" and a host whose
// normalised text equals the panel address's host. Port, credentials, path, query and fragment
// are not compared. Answers the parsed address, or why it fails. Any thread.
std::expected<url::Url, PanelAddressFault> parse_panel_address(std::string_view address);

// The same rule as a yes or no.
bool is_panel_address(std::string_view address);

// The start address from the command line (`args` with the program path first): the first
// argument exactly as typed when it passes `is_panel_address`, else the built-in panel address.
// Later arguments are ignored.
std::string choose_start_address(const std::vector<std::string>& args);

// The title of window "main" for a Windows language id: the Persian name when the primary
// language (the low 10 bits) is Persian, else the product word.
std::string window_title_for_language(std::uint16_t language_id);
// The same for the user's UI language.
std::string window_title_for_locale();

}  // namespace kelvo::app
