#pragma once

// What a web view does where the application configures nothing, the same in every window:
// languages, spell checking and downloads for the web context; for each web view its settings,
// the navigation rules (no local files in a frame, downloads of what it cannot show), new
// windows, keys and mouse buttons, the find bar and permission prompts.

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvo::shell {

class App;
class Window;

// Sets the context's preferred and spell-checking languages from the user's UI languages and
// takes its downloads. Event-loop thread only.
void apply_web_context_defaults(App& app, WebKitWebContext* context);

// The widget that holds a new web view in its window: the view with its find bar over it.
// Event-loop thread only.
GtkWidget* web_view_container(WebKitWebView* webview);

// Settings and signal handlers of a new window's web view. Event-loop thread only.
void apply_web_view_defaults(App& app, Window& window);

}  // namespace kelvo::shell
