#pragma once

// The start address of window "main", the host rule behind every address check of the shell, and
// the window title.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/build_config.h"
#include "platform/url/url.h"

namespace kelvo::app {

// The built-in panel address: the platform origin, "/app/dravix" and the fixed query.
inline constexpr std::string_view PANEL_START_URL = build::kPanelStartUrl;

// True when `address` is an https address on the panel host: it parses as an absolute address,
// has scheme "https" and a host whose normalised text equals the panel address's host. Port,
// credentials, path, query and fragment are not compared.
bool is_panel_address(std::string_view address);

// The same rule for an address that is parsed already, against the parsed panel address.
bool is_panel_url(const url::Url& address, const url::Url& panel);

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
