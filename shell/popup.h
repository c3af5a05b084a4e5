#pragma once

// New windows that pages ask for (window.open, target=_blank, a middle click, "Open Link in New
// Window"): a popup window with a web view related to its opener's, so it shares the session's
// cookies and the page gets `window.opener`. Popups are labelled "popup-<n>", which names no window
// that may call commands; they close on `window.close()` and with their opener.
// Event-loop thread only.

namespace kelvo::shell {

class App;
class Window;

// Lets the window's web view open popups.
void install_popups(App& app, Window& window);

}  // namespace kelvo::shell
