#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/core/args.h"
#include "shell/core/geometry.h"
#include "shell/window.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

// Every window holds exactly one web view, which carries its window's label.
Reply list(CoreCall& call) {
    json views = json::array();
    for (const auto& window : call.app.windows()) {
        if (!window->closed()) {
            views.push_back({{"label", window->label()}, {"window_label", window->label()}});
        }
    }
    return views;
}

// The web view's place inside its window's client area, in physical pixels.
Reply position(CoreCall& call) {
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    GtkWidget* view = GTK_WIDGET((*window)->webview());
    GtkAllocation area;
    gtk_widget_get_allocation(view, &area);
    const double scale = gtk_widget_get_scale_factor(view);
    return position_json(area.x * scale, area.y * scale);
}

Reply size(CoreCall& call) {
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    GtkWidget* view = GTK_WIDGET((*window)->webview());
    const double scale = gtk_widget_get_scale_factor(view);
    return size_json(gtk_widget_get_allocated_width(view) * scale,
                     gtk_widget_get_allocated_height(view) * scale);
}

// Opens or closes the calling web view's inspector. Builds that keep the developer extras off
// (the default) have no inspector to show.
Reply internal_toggle_devtools(CoreCall& call) {
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    if (window->get() != &call.window) {
        return std::unexpected("command " + call.request.command +
                               " acts only on the calling web view");
    }
    WebKitWebView* view = call.window.webview();
    if (webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) == FALSE) {
        return std::unexpected(std::string("developer tools are turned off in this build"));
    }
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
    } else {
        webkit_web_inspector_show(inspector);
    }
    return json(nullptr);
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"list", list},
    {"position", position},
    {"size", size},
    {"internal_toggle_devtools", internal_toggle_devtools},
};

}  // namespace

std::span<const CoreHandlerEntry> webview_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
