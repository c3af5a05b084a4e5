#pragma once

// The find bar: a search field over the top right of a web view, as browsers show it. Typing
// finds and marks matches in the page; Enter and Shift+Enter move between them; Escape closes it.
// Event-loop thread only.

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace kelvo::shell {

// The web view inside an overlay that holds its (hidden) find bar; put this in the window.
GtkWidget* with_find_bar(WebKitWebView* webview);

// Shows the find bar of the web view and puts the keyboard in it; nothing when the web view has
// none.
void show_find_bar(WebKitWebView* webview);

}  // namespace kelvo::shell
