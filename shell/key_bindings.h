#pragma once

// The keys and mouse buttons a web view answers by default: F5 and Ctrl+R reload (Ctrl+Shift+R
// and Shift+F5 without the cache), Alt+Left and Alt+Right and the mouse's back and forward buttons
// move in the history, Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel zoom, Ctrl+F opens the find
// bar, Ctrl+P the print dialog. Event-loop thread only.

#include <span>

typedef struct _WebKitWebView WebKitWebView;

namespace kelvo::shell {

// The zoom levels that the zoom keys step through, ascending; 1 is among them.
std::span<const double> zoom_levels();
// The next level above (`step` 1) or below (`step` -1) `current`; `current` at either end.
double next_zoom_level(double current, int step);

void install_key_bindings(WebKitWebView* webview);

}  // namespace kelvo::shell
