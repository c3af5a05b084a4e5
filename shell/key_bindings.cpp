/*
 * Gives a web view browser-style shortcuts by handling its key, mouse button and scroll events.
 * install_key_bindings connects three handlers, which act on the widget that sent the event and
 * keep no state of their own. A handler answers TRUE to consume an event and FALSE to let it go on
 * to the page. Zooming by key and by wheel both go through next_zoom_level, which picks the
 * neighbouring entry of one table.
 */
#include "shell/key_bindings.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>

#include "shell/find_bar.h"

namespace kelvo::shell {
namespace {

// Must stay in ascending order: next_zoom_level takes the first entry that fits from either end,
// and the outer entries are the zoom limits.
constexpr std::array<double, 17> kZoomLevels = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8,
                                                0.9,  1.0,     1.1, 1.25,    1.5,  1.75,
                                                2.0,  2.5,     3.0, 4.0,     5.0};
// Levels set by a step can differ from the table in the last bits once WebKit stored them.
constexpr double kSameLevel = 1e-3;

// Step 0 resets to 1.0; otherwise only the sign of the step counts.
void zoom(WebKitWebView* webview, int step) {
    double level = step == 0 ? 1.0 : next_zoom_level(webkit_web_view_get_zoom_level(webview), step);
    webkit_web_view_set_zoom_level(webview, level);
}

void print(WebKitWebView* webview) {
    WebKitPrintOperation* operation = webkit_print_operation_new(webview);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
    // For a view that is not in a window, gtk_widget_get_toplevel returns some other widget, hence
    // the check before the cast.
    GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
    // The dialog runs on its own; the operation lives until it is done.
    g_signal_connect(operation, "finished",
                     G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }),
                     nullptr);
    if (webkit_print_operation_run_dialog(operation, parent) ==
        WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
        // The handler goes first, so that the reference dropped here cannot be dropped again by
        // "finished".
        g_signal_handlers_disconnect_by_data(operation, nullptr);
        g_object_unref(operation);
    }
}

gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
    auto* webview = WEBKIT_WEB_VIEW(widget);
    constexpr guint kMods = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;
    // Masking leaves out Caps Lock and Num Lock, which would otherwise defeat the exact
    // comparisons below. Exact means that Ctrl+Alt+R, for one, is left to the page.
    guint mods = event->state & kMods;
    bool ctrl = mods == GDK_CONTROL_MASK;
    bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    bool alt = mods == GDK_MOD1_MASK;
    // With Shift held the key arrives as a capital R, so it is lowered to match GDK_KEY_r.
    guint key = gdk_keyval_to_lower(event->keyval);
    if ((key == GDK_KEY_F5 && mods == 0) || (ctrl && key == GDK_KEY_r)) {
        webkit_web_view_reload(webview);
    } else if ((key == GDK_KEY_F5 && mods == GDK_SHIFT_MASK) || (ctrl_shift && key == GDK_KEY_r)) {
        webkit_web_view_reload_bypass_cache(webview);
    } else if (alt && (key == GDK_KEY_Left || key == GDK_KEY_KP_Left)) {
        webkit_web_view_go_back(webview);
    } else if (alt && (key == GDK_KEY_Right || key == GDK_KEY_KP_Right)) {
        webkit_web_view_go_forward(webview);
    } else if ((ctrl || ctrl_shift) &&
               (key == GDK_KEY_plus || key == GDK_KEY_equal || key == GDK_KEY_KP_Add)) {
        zoom(webview, 1);
    } else if ((ctrl || ctrl_shift) &&
               (key == GDK_KEY_minus || key == GDK_KEY_underscore || key == GDK_KEY_KP_Subtract)) {
        zoom(webview, -1);
    } else if (ctrl && (key == GDK_KEY_0 || key == GDK_KEY_KP_0)) {
        zoom(webview, 0);
    } else if (ctrl && key == GDK_KEY_f) {
        show_find_bar(webview);
    } else if (ctrl && key == GDK_KEY_p) {
        print(webview);
    } else {
        return FALSE;
    }
    return TRUE;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
    // GDK sends an extra double-click event on top of the two presses; ignoring it keeps one step
    // per press.
    if (event->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    auto* webview = WEBKIT_WEB_VIEW(widget);
    // X numbers the side buttons 8 (back) and 9 (forward).
    if (event->button == 8) {
        webkit_web_view_go_back(webview);
        return TRUE;
    }
    if (event->button == 9) {
        webkit_web_view_go_forward(webview);
        return TRUE;
    }
    return FALSE;
}

gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer) {
    constexpr guint kMods = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK;
    if ((event->state & kMods) != GDK_CONTROL_MASK) {
        return FALSE;
    }
    auto* webview = WEBKIT_WEB_VIEW(widget);
    int step = 0;
    if (event->direction == GDK_SCROLL_UP) {
        step = 1;
    } else if (event->direction == GDK_SCROLL_DOWN) {
        step = -1;
    } else if (event->direction == GDK_SCROLL_SMOOTH) {
        double dx = 0;
        double dy = 0;
        gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
        // Negative dy is upward and zooms in. An event counts as one step whatever its size, and a
        // purely sideways one as none.
        step = dy < 0 ? 1 : dy > 0 ? -1 : 0;
    }
    if (step != 0) {
        zoom(webview, step);
    }
    // A Ctrl+wheel never scrolls the page as well.
    return TRUE;
}

}  // namespace

std::span<const double> zoom_levels() {
    return kZoomLevels;
}

// From 1.2 a step up gives 1.25 and a step down 1.1. The tolerance makes a stored 1.0999999 count
// as 1.1, so a step up goes to 1.25 instead of appearing to do nothing. At 5.0 or 0.25 a further
// step outward stays there.
double next_zoom_level(double current, int step) {
    if (step > 0) {
        for (double level : kZoomLevels) {
            if (level > current + kSameLevel) {
                return level;
            }
        }
        return kZoomLevels.back();
    }
    for (auto it = kZoomLevels.rbegin(); it != kZoomLevels.rend(); ++it) {
        if (*it < current - kSameLevel) {
            return *it;
        }
    }
    return kZoomLevels.front();
}

void install_key_bindings(WebKitWebView* webview) {
    // Handlers connected this way run before the web view's own, so a shortcut consumed here does
    // not reach the page.
    g_signal_connect(webview, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(webview, "button-press-event", G_CALLBACK(on_button), nullptr);
    g_signal_connect(webview, "scroll-event", G_CALLBACK(on_scroll), nullptr);
}

}  // namespace kelvo::shell
