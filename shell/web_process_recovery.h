#pragma once

// What a window does when the web process behind its view ends without the shell asking for it
// (a crash, the system's out-of-memory killer, a kill from outside): the view would stay blank
// and the page's calls could never reach the shell again, so the page is loaded again in a fresh
// process. Other windows have processes of their own and carry on untouched.

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace kelvo::shell {

// Reloads `webview`'s page whenever its web process ends other than through the API. A page that
// keeps taking its process down is reloaded at most a few times a minute; after that the view is
// left as it is and the loss is logged. Event-loop thread only; `label` names the window in the
// log lines.
void reload_after_web_process_loss(WebKitWebView* webview, const std::string& label);

}  // namespace kelvo::shell
