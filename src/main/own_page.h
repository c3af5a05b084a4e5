#pragma once

// The own-page test of the commands that only the application's own panel page may call.

#include <string_view>

namespace kelvo::shell {
class Window;
}

namespace kelvo::app {

// True when `current_address` is https on the panel host and the window is "main".
bool is_own_panel_address(std::string_view window_label, std::string_view current_address);

// True when the document that runs in the window's main frame is the application's own panel
// page: window "main", https on the panel host (port, path, query and fragment are not compared).
// A load that is pending or being redirected does not count until it commits. False when the web
// view cannot answer. Any thread; off the event loop it waits for the web view's answer.
bool is_own_panel_page(shell::Window& window);

}  // namespace kelvo::app
