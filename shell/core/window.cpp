/*
 * Answers window commands with JSON read from GTK and GDK. Queries about one window go through
 * query, which finds the window, packs its handles and scale factor into a Target and passes that
 * to a small lambda; a failed lookup goes back as the error reply. GTK and GDK report logical
 * pixels, so window positions and sizes are multiplied by the scale factor before they leave as
 * physical pixels. Commands that list or find monitors ask the default display instead, and the
 * one command that changes a window toggles maximising. The table at the end ties command names to
 * handlers.
 */
#include <gtk/gtk.h>

#include <cctype>

#include "shell/app.h"
#include "shell/core/args.h"
#include "shell/core/geometry.h"
#include "shell/glib_ptr.h"
#include "shell/window.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

// What a window query sees: the GTK window, its GDK window (null before it is realised) and its
// scale factor.
struct Target {
    // Target borrows the window and its handles, so it must not be kept after the query that built
    // it returns.
    Window& window;
    GtkWindow* gtk;
    GdkWindow* gdk;
    double scale;
};

// Runs answer on the window the call names. The lambda may return anything json can be built from,
// such as a bool, a double, a string or ready json, so handlers do no error handling of their own.
template <typename F>
Reply query(CoreCall& call, F&& answer) {
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    GtkWidget* widget = (*window)->widget();
    Target target{**window, GTK_WINDOW(widget), gtk_widget_get_window(widget),
                  static_cast<double>(gtk_widget_get_scale_factor(widget))};
    return json(answer(target));
}

// A window without a GDK window has no state yet, so each such question is answered with false
// instead of failing.
bool has_state(const Target& t, GdkWindowState state) {
    return t.gdk != nullptr && (gdk_window_get_state(t.gdk) & state) != 0;
}

// Whether the window manager lists `atom` in the window's _NET_WM_STATE. GDK follows only some of
// these states (not "above" on X11), so the ones it misses are read from the property itself.
bool window_manager_state(const Target& t, const char* atom) {
    if (t.gdk == nullptr) {
        return false;
    }
    // Reads up to 1024 bytes from the start of the property and leaves it in place, since the
    // delete flag is FALSE. A window without the property counts as not having the state.
    GdkAtom type = GDK_NONE;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    if (gdk_property_get(t.gdk, gdk_atom_intern_static_string("_NET_WM_STATE"),
                         gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format,
                         &length, &data) == FALSE) {
        return false;
    }
    const GdkAtom wanted = gdk_atom_intern(atom, FALSE);
    const auto* atoms = reinterpret_cast<const GdkAtom*>(data);
    bool found = false;
    // GDK hands ATOM data back as GdkAtom values and gives the length in bytes. With 8-byte atoms
    // a length of 24 means three entries. The loop runs to its end without returning, so the
    // g_free below is always reached.
    for (std::size_t i = 0; i < static_cast<std::size_t>(length) / sizeof(GdkAtom); ++i) {
        found = found || atoms[i] == wanted;
    }
    g_free(data);
    return found;
}

// The cheap GDK state is asked first; the property is read only when GDK does not report the
// window as above.
Reply is_always_on_top(CoreCall& call) {
    return query(call, [](Target& t) {
        return has_state(t, GDK_WINDOW_STATE_ABOVE) ||
               window_manager_state(t, "_NET_WM_STATE_ABOVE");
    });
}

// Closed windows can still be in the application's list, so they are skipped here.
Reply list(CoreCall& call) {
    json labels = json::array();
    for (const auto& window : call.app.windows()) {
        if (!window->closed()) {
            labels.push_back(window->label());
        }
    }
    return labels;
}

// GTK's factor is a whole number, but it is sent as a double, the type the pixel conversions here
// use.
Reply scale_factor(CoreCall& call) {
    return query(call, [](Target& t) { return t.scale; });
}

// Top left corner of the window's content in root coordinates. Before the window is realised there
// is no origin to ask for, so GTK's own idea of the position stands in. A corner at 100, 50 with
// scale 2 is reported as 200, 100.
Reply inner_position(CoreCall& call) {
    return query(call, [](Target& t) {
        int x = 0;
        int y = 0;
        if (t.gdk != nullptr) {
            gdk_window_get_origin(t.gdk, &x, &y);
        } else {
            gtk_window_get_position(t.gtk, &x, &y);
        }
        return position_json(x * t.scale, y * t.scale);
    });
}

// Unlike inner_position this uses the frame extents, which take in the title bar and borders the
// window manager adds.
Reply outer_position(CoreCall& call) {
    return query(call, [](Target& t) {
        GdkRectangle frame{};
        if (t.gdk != nullptr) {
            gdk_window_get_frame_extents(t.gdk, &frame);
        } else {
            gtk_window_get_position(t.gtk, &frame.x, &frame.y);
        }
        return position_json(frame.x * t.scale, frame.y * t.scale);
    });
}

// Size without the window manager's frame. A window of 800 by 600 at scale 2 is reported as 1600
// by 1200.
Reply inner_size(CoreCall& call) {
    return query(call, [](Target& t) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(t.gtk, &width, &height);
        return size_json(width * t.scale, height * t.scale);
    });
}

// Size with the window manager's frame. An unrealised window has no frame to measure, so its
// result equals that of inner_size.
Reply outer_size(CoreCall& call) {
    return query(call, [](Target& t) {
        GdkRectangle frame{};
        if (t.gdk != nullptr) {
            gdk_window_get_frame_extents(t.gdk, &frame);
        } else {
            gtk_window_get_size(t.gtk, &frame.width, &frame.height);
        }
        return size_json(frame.width * t.scale, frame.height * t.scale);
    });
}

// The state is a template argument so that each instantiation is a plain function, which the
// handler table can point to; a lambda capturing the state could not be stored there as a function
// pointer.
template <GdkWindowState State>
Reply is_state(CoreCall& call) {
    return query(call, [](Target& t) { return has_state(t, State); });
}

Reply is_focused(CoreCall& call) {
    return query(call, [](Target& t) { return gtk_window_is_active(t.gtk) != FALSE; });
}
Reply is_decorated(CoreCall& call) {
    return query(call, [](Target& t) { return gtk_window_get_decorated(t.gtk) != FALSE; });
}
Reply is_resizable(CoreCall& call) {
    return query(call, [](Target& t) { return gtk_window_get_resizable(t.gtk) != FALSE; });
}
// A window that cannot be resized cannot be maximised either.
Reply is_maximizable(CoreCall& call) {
    return query(call, [](Target& t) { return gtk_window_get_resizable(t.gtk) != FALSE; });
}
// Normal top-level windows can always be minimised; dialogs and utility windows cannot.
Reply is_minimizable(CoreCall& call) {
    return query(call, [](Target& t) {
        return gtk_window_get_type_hint(t.gtk) == GDK_WINDOW_TYPE_HINT_NORMAL;
    });
}
Reply is_closable(CoreCall& call) {
    return query(call, [](Target& t) { return gtk_window_get_deletable(t.gtk) != FALSE; });
}
// Reads the widget's own visible flag, which says that the window is shown, not that the user can
// see it: a window covered by others still counts as visible.
Reply is_visible(CoreCall& call) {
    return query(call,
                 [](Target& t) { return gtk_widget_get_visible(GTK_WIDGET(t.gtk)) != FALSE; });
}
Reply is_enabled(CoreCall& call) {
    return query(call,
                 [](Target& t) { return gtk_widget_get_sensitive(GTK_WIDGET(t.gtk)) != FALSE; });
}

// GTK returns null for a window that was never given a title, and building a std::string from null
// is undefined, so null becomes an empty string.
Reply title(CoreCall& call) {
    return query(call, [](Target& t) {
        const char* text = gtk_window_get_title(t.gtk);
        return std::string(text != nullptr ? text : "");
    });
}

// The monitor under the window, or the primary one while there is no GDK window to locate.
Reply current_monitor(CoreCall& call) {
    return query(call, [](Target& t) {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(t.gtk));
        return monitor_json(t.gdk != nullptr ? gdk_display_get_monitor_at_window(display, t.gdk)
                                             : primary_monitor(display));
    });
}

// Needs no window, so it ignores the call and any label in it. It serves the command
// primary_monitor and relies on the helper of that name.
Reply primary(CoreCall&) {
    return monitor_json(primary_monitor(gdk_display_get_default()));
}

Reply available_monitors(CoreCall&) {
    GdkDisplay* display = gdk_display_get_default();
    json monitors = json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return monitors;
}

// The monitor that holds the point, in physical pixels; null when the point is on none.
Reply monitor_from_point(CoreCall& call) {
    auto x = number_arg(call, "x");
    if (!x) {
        return std::unexpected(x.error());
    }
    auto y = number_arg(call, "y");
    if (!y) {
        return std::unexpected(y.error());
    }
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const double scale = gdk_monitor_get_scale_factor(monitor);
        // The left and top edges belong to the monitor, the right and bottom ones do not. A
        // monitor at x 0 with width 1920 and scale 2 covers 0 up to but not including 3840. The
        // first match in display order wins.
        if (*x >= area.x * scale && *x < (area.x + area.width) * scale && *y >= area.y * scale &&
            *y < (area.y + area.height) * scale) {
            return monitor_json(monitor);
        }
    }
    return json(nullptr);
}

// Pointer position on the screen, scaled by the target window's factor. The reply is null when the
// display has no seat or the seat has no pointer. The lambda names json as its return type because
// its two returns have different types.
Reply cursor_position(CoreCall& call) {
    return query(call, [](Target& t) -> json {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(t.gtk));
        GdkSeat* seat = gdk_display_get_default_seat(display);
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) {
            return nullptr;
        }
        int x = 0;
        int y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return position_json(x * t.scale, y * t.scale);
    });
}

// "dark" when the desktop asks for a dark appearance: its colour-scheme setting, GTK's
// dark-theme preference, or a theme named as dark; "light" otherwise.
std::string desktop_theme() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source != nullptr) {
        GSettingsSchema* schema =
            g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        // GSettings ends the process when asked for a schema or key that is not installed, so both
        // are looked up before g_settings_new and the read. Desktops lacking either go on to the
        // GTK settings below.
        if (schema != nullptr) {
            const bool has_key = g_settings_schema_has_key(schema, "color-scheme") != FALSE;
            g_settings_schema_unref(schema);
            if (has_key) {
                auto settings =
                    GObjectPtr<GSettings>::adopt(g_settings_new("org.gnome.desktop.interface"));
                GCharPtr scheme(g_settings_get_string(settings.get(), "color-scheme"));
                // Only this value settles the answer here; any other leaves the decision to the
                // GTK settings.
                if (std::string_view(scheme.get()) == "prefer-dark") {
                    return "dark";
                }
            }
        }
    }
    GtkSettings* gtk = gtk_settings_get_default();
    if (gtk == nullptr) {
        return "light";
    }
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    g_object_get(gtk, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    // g_object_get returns a copy of the string that the caller must free, so GCharPtr takes it
    // over. It can be null, which the next line turns into an empty name.
    GCharPtr theme(theme_name);
    std::string name = theme ? theme.get() : "";
    // Lower case makes the suffix test ignore case, so "Adwaita-Dark" matches "-dark". The cast to
    // unsigned char is needed because tolower is undefined for negative values, which non-ASCII
    // bytes may be.
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool dark_name = name.ends_with("-dark") || name.ends_with(":dark");
    return prefer_dark != FALSE || dark_name ? "dark" : "light";
}

// The theme belongs to the desktop, not to a window, yet going through query still makes an
// unknown window label an error.
Reply theme(CoreCall& call) {
    return query(call, [](Target&) { return desktop_theme(); });
}

// Platform identifiers that only other systems have.
Reply no_platform_identifier(CoreCall& call) {
    return query(call, [](Target&) { return json(nullptr); });
}

// The shell's own title bar maximises and restores the window it sits in; it reaches no other
// window, so a label naming another one is refused.
Reply internal_toggle_maximize(CoreCall& call) {
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    if (window->get() != &call.window) {
        return std::unexpected("command " + call.request.command +
                               " acts only on the calling window");
    }
    GtkWindow* gtk = GTK_WINDOW(call.window.widget());
    // A window that cannot be resized is left as it is, and the call still succeeds with null. The
    // maximise calls are requests to the window manager, so is_maximized may report the old state
    // until it has acted.
    if (gtk_window_get_resizable(gtk) != FALSE) {
        if (gtk_window_is_maximized(gtk) != FALSE) {
            gtk_window_unmaximize(gtk);
        } else {
            gtk_window_maximize(gtk);
        }
    }
    return json(nullptr);
}

// The strings are the command names callers use; renaming one breaks its callers, while the
// function names are free to change.
constexpr CoreHandlerEntry kHandlers[] = {
    {"list", list},
    {"scale_factor", scale_factor},
    {"inner_position", inner_position},
    {"outer_position", outer_position},
    {"inner_size", inner_size},
    {"outer_size", outer_size},
    {"is_fullscreen", is_state<GDK_WINDOW_STATE_FULLSCREEN>},
    {"is_minimized", is_state<GDK_WINDOW_STATE_ICONIFIED>},
    {"is_maximized", is_state<GDK_WINDOW_STATE_MAXIMIZED>},
    {"is_focused", is_focused},
    {"is_decorated", is_decorated},
    {"is_resizable", is_resizable},
    {"is_maximizable", is_maximizable},
    {"is_minimizable", is_minimizable},
    {"is_closable", is_closable},
    {"is_visible", is_visible},
    {"is_enabled", is_enabled},
    {"title", title},
    {"current_monitor", current_monitor},
    {"primary_monitor", primary},
    {"available_monitors", available_monitors},
    {"monitor_from_point", monitor_from_point},
    {"cursor_position", cursor_position},
    {"theme", theme},
    {"is_always_on_top", is_always_on_top},
    {"activity_name", no_platform_identifier},
    {"scene_identifier", no_platform_identifier},
    {"internal_toggle_maximize", internal_toggle_maximize},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the life of the program.
std::span<const CoreHandlerEntry> window_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
