#pragma once

// The window commands: `kelvo_window_ctl` steers the calling window, `kelvo_open_window` opens a
// further panel window or raises the one with the requested label. Both run as tasks on the
// shared run time and reach windows only through requests to the event loop.

#include <optional>
#include <string>
#include <string_view>

#include "shell/page_request.h"

namespace kelvo::app {

// The label rule: the ASCII letters, digits, "_" and "-" of `label`, at most 48 of them;
// "kelvo-game" when none is given or nothing is left.
std::string reduce_window_label(const std::optional<std::string>& label);

// The given title (also an empty one), else the Persian platform word.
std::string default_window_title(const std::optional<std::string>& title);

// A size argument, or the default when none, raised to `min` and then cut to `max`.
double clamp_window_extent(std::optional<double> value, double fallback, double min, double max);

void kelvo_window_ctl(const shell::PageRequest& request);
void kelvo_open_window(const shell::PageRequest& request);

}  // namespace kelvo::app
