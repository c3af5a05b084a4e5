/*
 * Puts a hidden search field over a web view and drives that view's WebKitFindController from it.
 * with_find_bar builds the widgets and stores a FindBar on the view as object data; show_find_bar
 * looks it up there, so callers need to keep only the view. Text changes start or end a search,
 * and the entry's key handler steps through the matches or closes the bar.
 */
#include "shell/find_bar.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kelvo::shell {
namespace {

constexpr const char* kFindBarKey = "kelvo-find-bar";
constexpr guint kMaxMatches = 1000;

// The pointers are borrowed: deleting a FindBar frees the struct alone, not the widgets.
struct FindBar {
    GtkWidget* frame;
    GtkWidget* entry;
    WebKitWebView* webview;
};

// Null for a view that never went through with_find_bar.
FindBar* find_bar_of(WebKitWebView* webview) {
    return static_cast<FindBar*>(g_object_get_data(G_OBJECT(webview), kFindBarKey));
}

// Ends the search but leaves the text in the entry, so that show_find_bar can search for it again.
// Focus goes back to the page, since the entry that held it is now hidden.
void hide(FindBar* bar) {
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(bar->webview));
    gtk_widget_hide(bar->frame);
    gtk_widget_grab_focus(GTK_WIDGET(bar->webview));
}

void search(FindBar* bar) {
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(bar->entry));
    auto* controller = webkit_web_view_get_find_controller(bar->webview);
    // An emptied field ends the search, which also takes the old marks off the page.
    if (text == nullptr || *text == '\0') {
        webkit_find_controller_search_finish(controller);
        return;
    }
    webkit_find_controller_search(
        controller, text, WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND,
        kMaxMatches);
}

gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* bar = static_cast<FindBar*>(data);
    auto* controller = webkit_web_view_get_find_controller(bar->webview);
    switch (event->keyval) {
        case GDK_KEY_Escape:
            hide(bar);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
            if ((event->state & GDK_SHIFT_MASK) != 0) {
                webkit_find_controller_search_previous(controller);
            } else {
                webkit_find_controller_search_next(controller);
            }
            return TRUE;
        // Other keys must go on to the entry, or nothing could be typed.
        default:
            return FALSE;
    }
}

}  // namespace

GtkWidget* with_find_bar(WebKitWebView* webview) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(webview));

    auto* bar = new FindBar{gtk_frame_new(nullptr), gtk_search_entry_new(), webview};
    gtk_widget_set_name(bar->frame, "kelvo-find-bar");
    gtk_entry_set_placeholder_text(GTK_ENTRY(bar->entry), "Find in page");
    gtk_entry_set_width_chars(GTK_ENTRY(bar->entry), 28);
    gtk_container_add(GTK_CONTAINER(bar->frame), bar->entry);
    gtk_widget_set_halign(bar->frame, GTK_ALIGN_END);
    gtk_widget_set_valign(bar->frame, GTK_ALIGN_START);
    gtk_widget_set_margin_top(bar->frame, 8);
    gtk_widget_set_margin_end(bar->frame, 16);
    // Showing the frame later does not show its child, so the entry is made visible now.
    gtk_widget_show(bar->entry);
    // Shown only on request: show_all on the window must not reveal it.
    gtk_widget_set_no_show_all(bar->frame, TRUE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), bar->frame);

    g_signal_connect(bar->entry, "search-changed", G_CALLBACK(+[](GtkSearchEntry*, gpointer data) {
                         search(static_cast<FindBar*>(data));
                     }),
                     bar);
    g_signal_connect(bar->entry, "key-press-event", G_CALLBACK(on_entry_key), bar);
    // The bar belongs to the web view's widgets; it goes with the view.
    g_object_set_data_full(G_OBJECT(webview), kFindBarKey, bar,
                           [](gpointer data) { delete static_cast<FindBar*>(data); });
    return overlay;
}

void show_find_bar(WebKitWebView* webview) {
    FindBar* bar = find_bar_of(webview);
    if (bar == nullptr) {
        return;
    }
    gtk_widget_show(bar->frame);
    gtk_widget_grab_focus(bar->entry);
    // Searching again for what is in the field marks the matches at once.
    search(bar);
}

}  // namespace kelvo::shell
