#pragma once

// The page that window "main" shows in place of the web view's own error page when a navigation
// fails: the window's title, a short Persian and English explanation, the error status, a retry
// button, and a retry of the panel address every 10 seconds. Plain text work; any thread may
// call these functions.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::app {

// The texts that the navigation handler owns for the life of the main web view.
struct OfflinePageTexts {
    std::string heading;        // the window title of the user's UI language
    std::string retry_address;  // the start address, never the hand-off address
};

// Whether a completed navigation gets the offline page: a failure other than a cancellation
// (shell::kNavigationCancelled, for instance a navigation that another one replaced).
bool should_show_offline_page(bool is_success, int32_t error_status);

// HTML text escaping: "&", "<", ">" and the double quote become "&amp;", "&lt;", "&gt;" and
// "&quot;"; nothing else changes.
std::string escape_html(std::string_view text);

// The whole offline page, one UTF-8 HTML document. Its script holds `retry_address` as a string
// literal that keeps the address exactly and cannot end the script element.
std::string offline_page_html(const OfflinePageTexts& texts, int32_t error_status);

}  // namespace kelvo::app
