/*
 * Opens a page's new-window requests as separate windows of the shell. The "create" handler checks
 * the opener and the address, builds a labelled window and ties it to the opener, then returns
 * null to WebKit in every case. The popup closes when its own page asks for it or when the opener
 * is destroyed.
 */
#include "shell/popup.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/window.h"

namespace kelvo::shell {
namespace {

// Data of the "create" connection. The weak pointer keeps the connection from holding the opener
// alive.
struct PopupSource {
    App* app;
    std::weak_ptr<Window> opener;
};

constexpr double kDefaultWidth = 800;
constexpr double kDefaultHeight = 600;

// The counter is shared by all openers and only goes up, so a closed popup's label is not handed
// out again. If popup-1 is taken by another window, the loop goes on to popup-2.
std::string next_popup_label(App& app) {
    static unsigned counter = 0;
    std::string label;
    do {
        label = "popup-" + std::to_string(++counter);
    } while (app.get_window(label));
    return label;
}

void close_window(Window* window) {
    // Closing can be asked for both by the page and by the opener's end; the check keeps the
    // widget from being destroyed a second time.
    if (!window->closed()) {
        gtk_widget_destroy(window->widget());
    }
}

void open_popup(App& app, Window& opener, const std::string& address) {
    auto built = app.window_builder(next_popup_label(app), WebviewUrl::external(address))
                     .inner_size(kDefaultWidth, kDefaultHeight)
                     .build();
    if (!built) {
        g_warning("kelvo: no popup window: %s", built.error().message.c_str());
        return;
    }
    auto popup = *built;
    GtkWidget* widget = popup->widget();
    WebKitWebView* webview = popup->webview();
    // window.close() from the popup's own page closes its window.
    g_signal_connect(webview, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         close_window(static_cast<Window*>(data));
                     }),
                     popup.get());
    g_signal_connect(
        webview, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer data) {
            auto* window = static_cast<Window*>(data);
            const gchar* title = webkit_web_view_get_title(view);
            // The title may still change while the window is going away, when there is no widget
            // left to update.
            if (!window->closed()) {
                gtk_window_set_title(GTK_WINDOW(window->widget()), title != nullptr ? title : "");
            }
        }),
        popup.get());
    // A popup belongs to the window that opened it and goes with it.
    std::weak_ptr<Window> weak_popup = popup;
    // The opener keeps this callback, so a shared pointer in it would keep a closed popup's object
    // alive; with the weak one, lock() simply gives nothing.
    opener.on_window_event([weak_popup](Window&, WindowEvent event) {
        if (event != WindowEvent::Destroyed) {
            return;
        }
        if (auto window = weak_popup.lock()) {
            close_window(window.get());
        }
    });
    gtk_window_present(GTK_WINDOW(widget));
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* source = static_cast<PopupSource*>(data);
    try {
        // The locked pointer is held until the handler returns, so the opener cannot disappear
        // while the popup is being built.
        auto opener = source->opener.lock();
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!opener || opener->closed() || uri == nullptr ||
            g_ascii_strncasecmp(uri, "file:", 5) == 0) {
            return nullptr;
        }
        // The request is opened in a window of our own: WebKit is told that no view was made.
        open_popup(*source->app, *opener, uri);
    } catch (...) {
        g_critical("kelvo: a new-window request failed");
    }
    return nullptr;
}

}  // namespace

// The window must already be owned by a shared_ptr. Otherwise weak_from_this gives an empty
// pointer and on_create turns down every request.
void install_popups(App& app, Window& window) {
    g_signal_connect_data(
        window.webview(), "create", G_CALLBACK(on_create),
        new PopupSource{&app, window.weak_from_this()},
        [](gpointer data, GClosure*) { delete static_cast<PopupSource*>(data); }, GConnectFlags(0));
}

}  // namespace kelvo::shell
