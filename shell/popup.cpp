#include "shell/popup.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/window.h"

namespace kelvo::shell {
namespace {

struct PopupSource {
    App* app;
    std::weak_ptr<Window> opener;
};

std::string next_popup_label(App& app) {
    static unsigned counter = 0;
    std::string label;
    do {
        label = "popup-" + std::to_string(++counter);
    } while (app.get_window(label));
    return label;
}

void on_ready_to_show(WebKitWebView* webview, gpointer data) {
    auto* popup = static_cast<Window*>(data);
    if (popup->closed()) {
        return;
    }
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(webview),
                                          &geometry);
    if (geometry.width > 0 && geometry.height > 0) {
        gtk_window_resize(GTK_WINDOW(popup->widget()), geometry.width, geometry.height);
    }
    gtk_widget_show_all(popup->widget());
    gtk_window_present(GTK_WINDOW(popup->widget()));
}

GtkWidget* on_create(WebKitWebView* opener_view, WebKitNavigationAction*, gpointer data) {
    auto* source = static_cast<PopupSource*>(data);
    auto opener = source->opener.lock();
    if (!opener || opener->closed()) {
        return nullptr;
    }
    App& app = *source->app;
    auto built = app.window_builder(next_popup_label(app), WebviewUrl::external("about:blank"))
                     .related_to(opener_view)
                     .visible(false)
                     .build();
    if (!built) {
        g_warning("kelvo: no popup window: %s", built.error().message.c_str());
        return nullptr;
    }
    auto popup = *built;
    g_signal_connect(popup->webview(), "ready-to-show", G_CALLBACK(on_ready_to_show), popup.get());
    // window.close() from the popup's page (or its opener) closes the window.
    g_signal_connect(popup->webview(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto* window = static_cast<Window*>(data);
                         if (!window->closed()) {
                             gtk_widget_destroy(window->widget());
                         }
                     }),
                     popup.get());
    // A popup belongs to the window that opened it and goes with it.
    std::weak_ptr<Window> weak_popup = popup;
    opener->on_window_event([weak_popup](Window&, WindowEvent event) {
        if (event != WindowEvent::Destroyed) {
            return;
        }
        if (auto window = weak_popup.lock(); window && !window->closed()) {
            gtk_widget_destroy(window->widget());
        }
    });
    return GTK_WIDGET(popup->webview());
}

}  // namespace

void install_popups(App& app, Window& window) {
    g_signal_connect_data(
        window.webview(), "create", G_CALLBACK(on_create),
        new PopupSource{&app, window.weak_from_this()},
        [](gpointer data, GClosure*) { delete static_cast<PopupSource*>(data); }, GConnectFlags(0));
}

}  // namespace kelvo::shell
