#pragma once

// Permission requests of pages (notifications, location, camera and microphone, screen sharing,
// reading the clipboard) ask the user with a dialog that names the asking origin. The answer is
// kept for that origin and kind until the program ends; closing the dialog without an answer
// refuses this once and asks again next time. Notifications that a page may show appear as
// desktop notifications. Event-loop thread only.

typedef struct _WebKitWebView WebKitWebView;

namespace kelvo::shell {

class App;

void install_permission_prompts(App& app, WebKitWebView* webview);

}  // namespace kelvo::shell
