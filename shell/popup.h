#pragma once

// New windows that pages ask for (window.open, target=_blank, a middle click, "Open Link in New
// Window"): a popup window with a web view of its own in the same web context, so it shares the
// session's cookies and storage. Popups are labelled "popup-<n>", which names no window that may
// call commands; they take the page's title, close on `window.close()` and with the window that
// opened them. Event-loop thread only.
//
// The popup's page gets no `window.opener`, and `window.open` answers null to its caller. A web
// view related to the opener's would give the opener, but WebKitGTK gives such a view the
// opener's user content manager: its pages would get the opener's scripts and their messages
// would reach the opener's bridge as if the opener had sent them, with all its grants.

namespace kelvo::shell {

class App;
class Window;

// Lets the window's web view open popups.
void install_popups(App& app, Window& window);

}  // namespace kelvo::shell
