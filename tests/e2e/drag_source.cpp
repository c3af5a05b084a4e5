// A window titled "drag source" that offers the file named by its argument for dragging, as a
// file manager does: as a text/uri-list with the file's address. Tests drive the drag with
// xdotool.

#include <gtk/gtk.h>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 2) {
        g_printerr("usage: e2e_drag_source FILE\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("file"));
    gtk_container_add(GTK_CONTAINER(window), box);

    static GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
    auto on_data_get =
        +[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer uri) {
            gchar* uris[] = {static_cast<gchar*>(uri), nullptr};
            gtk_selection_data_set_uris(data, uris);
        };
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_data_get), uri);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    g_free(uri);
    return 0;
}
