// Tray icons on Ayatana AppIndicator, which publishes each icon as a StatusNotifierItem on the
// session bus, with its menu as a dbusmenu. The desktop's tray host shows it; without a host (no
// StatusNotifierWatcher on the bus) the indicator waits for one and nothing shows.
//
// What the indicator cannot carry: it has no tooltip of its own, so a tray icon's tooltip is
// its icon's description, which hosts show in its place; the desktop decides what a click does
// (the menu opens on a left click), so `menu_on_left_click` and the template flag are kept and
// answered but change nothing; and no host tells the item where it is drawn, so `rect` is null.

#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <span>

#include "platform/private_files.h"
#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/core/args.h"
#include "shell/core/image.h"
#include "shell/core/menu.h"
#include "shell/core/resources.h"
#include "shell/glib_ptr.h"
#include "shell/window.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

constexpr std::string_view kTrayActivatedEvent = "core://tray-activated";

struct TrayIcon {
    std::string id;
    std::weak_ptr<Window> owner;
    GObjectPtr<AppIndicator> indicator;
    std::shared_ptr<MenuNode> menu;
    GObjectPtr<GtkWidget> menu_view;
    std::string icon_name;  // the icon file's name in `icon_dir`, without ".png"
    std::string icon_dir;
    std::string tooltip;
    std::string title;
    bool visible = true;
    bool icon_as_template = false;
    bool menu_on_left_click = true;
    std::uint64_t rid = 0;

    ~TrayIcon() {
        if (indicator) {
            g_signal_handlers_disconnect_by_data(indicator.get(), this);
            app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        }
        remove_icon_file();
        if (menu_view) {
            gtk_widget_destroy(menu_view.get());
        }
    }

    void remove_icon_file() {
        if (!icon_name.empty()) {
            std::error_code ignored;
            std::filesystem::remove(icon_dir + "/" + icon_name + ".png", ignored);
        }
    }
};

// Tray icons by the page's id; an id is taken while its icon lives.
struct TrayIcons {
    std::map<std::string, std::weak_ptr<TrayIcon>, std::less<>> by_id;
    std::uint64_t next_file = 0;
    std::uint64_t next_id = 0;
};

TrayIcons& trays_of(App& app) {
    app.manage<TrayIcons>();
    return *app.state<TrayIcons>();
}

std::string default_icon_dir(App& app) {
    return std::string(g_get_user_runtime_dir()) + "/" + app.context().identifier + "/tray-icons";
}

// Where no tray host is on the bus, the indicator falls back to a status icon, which looks the
// indicator's icon directory up in the default icon theme's search path and reads past the end
// of that path when the directory is not in it. So the directory (also as the indicator may
// resolve it) is put there before the indicator is told of it.
void add_to_icon_search_path(const std::string& dir) {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    gchar** path = nullptr;
    gint count = 0;
    gtk_icon_theme_get_search_path(theme, &path, &count);
    const std::span<gchar*> present(path, static_cast<std::size_t>(std::max(count, 0)));
    std::error_code ignored;
    std::string resolved = std::filesystem::canonical(dir, ignored).string();
    if (resolved == dir) {
        resolved.clear();
    }
    for (const std::string& wanted : {dir, resolved}) {
        if (!wanted.empty() &&
            std::ranges::none_of(present, [&](const gchar* entry) { return wanted == entry; })) {
            gtk_icon_theme_append_search_path(theme, wanted.c_str());
        }
    }
    g_strfreev(path);
}

std::string invalid(CoreCall& call, std::string_view key, std::string_view expected) {
    return "invalid args `" + std::string(key) + "` for command `" + call.request.command +
           "`: expected " + std::string(expected);
}

Arg<std::optional<bool>> optional_flag(CoreCall& call, std::string_view key) {
    const json value = value_arg(call, key);
    if (value.is_null()) {
        return std::optional<bool>();
    }
    if (!value.is_boolean()) {
        return std::unexpected(invalid(call, key, "a boolean"));
    }
    return std::optional<bool>(value.get<bool>());
}

Arg<bool> flag(CoreCall& call, std::string_view key) {
    auto value = optional_flag(call, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    if (!*value) {
        return std::unexpected("command " + call.request.command + " missing required key " +
                               std::string(key));
    }
    return **value;
}

// A resource id under `key`, or none for a missing key or null.
Arg<std::optional<std::uint64_t>> optional_rid(CoreCall& call, std::string_view key) {
    const json value = value_arg(call, key);
    if (value.is_null()) {
        return std::optional<std::uint64_t>();
    }
    if ((value.is_number_unsigned() || value.is_number_integer()) &&
        value.get<std::int64_t>() > 0) {
        return std::optional<std::uint64_t>(value.get<std::uint64_t>());
    }
    return std::unexpected(invalid(call, key, "a resource id (a whole number from 1)"));
}

// Writes the icon as a PNG file of a new name, so that hosts that cache by name show the new
// one, and points the indicator at it. The file appears complete or not at all.
Arg<void> show_icon(App& app, TrayIcon& tray, const Image& image) {
    if (auto made = platform::make_private_dir(tray.icon_dir); !made) {
        return std::unexpected("tray: " + made.error());
    }
    TrayIcons& trays = trays_of(app);
    const std::string name =
        "icon-" + std::to_string(getpid()) + "-" + std::to_string(++trays.next_file);
    const std::string path = tray.icon_dir + "/" + name + ".png";
    const std::string partial = path + ".part";
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(image_pixbuf(image));
    GErrorPtr error;
    if (gdk_pixbuf_save(pixbuf.get(), partial.c_str(), "png", error.out(), nullptr) == FALSE) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return std::unexpected("tray: the icon cannot be written: " + error.message());
    }
    std::error_code renamed;
    std::filesystem::rename(partial, path, renamed);
    if (renamed) {
        std::filesystem::remove(partial, renamed);
        return std::unexpected("tray: the icon cannot be written to " + tray.icon_dir);
    }
    tray.remove_icon_file();
    tray.icon_name = name;
    add_to_icon_search_path(tray.icon_dir);
    app_indicator_set_icon_theme_path(tray.indicator.get(), tray.icon_dir.c_str());
    app_indicator_set_icon_full(tray.indicator.get(), name.c_str(), tray.tooltip.c_str());
    return {};
}

// The application's own icon, for a tray icon made without one.
std::optional<Image> app_icon(App& app) {
    const ShellContext& context = app.context();
    if (context.window_icon_width <= 0 || context.window_icon_height <= 0 ||
        context.window_icon_rgba.size() !=
            static_cast<std::size_t>(context.window_icon_width) *
                static_cast<std::size_t>(context.window_icon_height) * 4) {
        return std::nullopt;
    }
    return Image{static_cast<std::uint32_t>(context.window_icon_width),
                 static_cast<std::uint32_t>(context.window_icon_height), context.window_icon_rgba};
}

void show_menu(TrayIcon& tray, Window& window, std::shared_ptr<MenuNode> menu) {
    GObjectPtr<GtkWidget> old = std::move(tray.menu_view);
    tray.menu = std::move(menu);
    // The indicator shows no item without a menu, so it gets an empty one at least.
    GtkWidget* view = tray.menu ? tray.menu->make_view(false, nullptr, window) : [] {
        GtkWidget* empty = gtk_menu_new();
        g_object_ref_sink(empty);
        return empty;
    }();
    tray.menu_view = GObjectPtr<GtkWidget>::adopt(view);
    gtk_widget_show_all(view);
    app_indicator_set_menu(tray.indicator.get(), GTK_MENU(view));
    if (old) {
        gtk_widget_destroy(old.get());
    }
}

void on_scroll(AppIndicator*, gint delta, GdkScrollDirection direction, gpointer data) {
    try {
        auto* tray = static_cast<TrayIcon*>(data);
        auto owner = tray->owner.lock();
        if (!owner || owner->closed()) {
            return;
        }
        const char* names[] = {"up", "down", "left", "right", "smooth"};
        const auto index = static_cast<std::size_t>(direction);
        deliver_event(*owner, std::string(kTrayActivatedEvent),
                      {{"id", tray->id},
                       {"kind", "scroll"},
                       {"delta", delta},
                       {"direction", index < 5 ? names[index] : "smooth"}});
    } catch (...) {
        g_critical("kelvo: a tray icon's scroll event failed");
    }
}

Arg<std::shared_ptr<TrayIcon>> tray_of(CoreCall& call, std::uint64_t rid) {
    bool wrong_type = false;
    auto tray = resources_of(call.app, call.window).get<TrayIcon>(&call.window, rid, &wrong_type);
    if (!tray) {
        return std::unexpected("resource id " + std::to_string(rid) +
                               (wrong_type ? " is not a tray icon" : " not found"));
    }
    return tray;
}

Arg<std::shared_ptr<TrayIcon>> tray_arg(CoreCall& call) {
    auto rid = rid_arg(call);
    if (!rid) {
        return std::unexpected(rid.error());
    }
    return tray_of(call, *rid);
}

Arg<std::shared_ptr<Image>> icon_arg(CoreCall& call) {
    auto rid = optional_rid(call, "icon");
    if (!rid) {
        return std::unexpected(rid.error());
    }
    if (!*rid) {
        return std::shared_ptr<Image>();
    }
    return image_resource(call, **rid);
}

Arg<std::shared_ptr<MenuNode>> menu_arg(CoreCall& call) {
    auto rid = optional_rid(call, "menu");
    if (!rid) {
        return std::unexpected(rid.error());
    }
    if (!*rid) {
        return std::shared_ptr<MenuNode>();
    }
    return menu_resource(call, **rid);
}

Reply make_new(CoreCall& call) {
    TrayIcons& trays = trays_of(call.app);
    auto id = optional_text_arg(call, "id");
    auto tooltip = optional_text_arg(call, "tooltip");
    auto title = optional_text_arg(call, "title");
    auto visible = optional_flag(call, "visible");
    auto left_click = optional_flag(call, "menu_on_left_click");
    auto icon = icon_arg(call);
    auto menu = menu_arg(call);
    for (const std::string* failed : std::initializer_list<const std::string*>{
             id ? nullptr : &id.error(), tooltip ? nullptr : &tooltip.error(),
             title ? nullptr : &title.error(), visible ? nullptr : &visible.error(),
             left_click ? nullptr : &left_click.error(), icon ? nullptr : &icon.error(),
             menu ? nullptr : &menu.error()}) {
        if (failed != nullptr) {
            return std::unexpected(*failed);
        }
    }
    std::string name = id->value_or("tray-" + std::to_string(++trays.next_id));
    if (name.empty()) {
        return std::unexpected(std::string("tray: an icon's id must not be empty"));
    }
    if (const auto it = trays.by_id.find(name); it != trays.by_id.end() && !it->second.expired()) {
        return std::unexpected("tray: an icon with id `" + name + "` exists");
    }

    auto tray = std::make_shared<TrayIcon>();
    tray->id = name;
    tray->owner = call.window.weak_from_this();
    tray->icon_dir = default_icon_dir(call.app);
    tray->tooltip = tooltip->value_or("");
    tray->title = title->value_or(call.app.context().product_name);
    tray->visible = visible->value_or(true);
    tray->menu_on_left_click = left_click->value_or(true);
    // The indicator names its bus object after the id; it is ours to make unique in the run.
    const std::string indicator_id = call.app.context().identifier + "-" + name;
    tray->indicator = GObjectPtr<AppIndicator>::adopt(
        app_indicator_new(indicator_id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    app_indicator_set_title(tray->indicator.get(), tray->title.c_str());
    g_signal_connect(tray->indicator.get(), APP_INDICATOR_SIGNAL_SCROLL_EVENT,
                     G_CALLBACK(on_scroll), tray.get());
    if (*icon) {
        if (auto shown = show_icon(call.app, *tray, **icon); !shown) {
            return std::unexpected(shown.error());
        }
    } else if (auto own = app_icon(call.app)) {
        // The application's icon is only a default: a failure to write it leaves no icon.
        (void)show_icon(call.app, *tray, *own);
    }
    show_menu(*tray, call.window, *menu);
    app_indicator_set_status(tray->indicator.get(), tray->visible ? APP_INDICATOR_STATUS_ACTIVE
                                                                  : APP_INDICATOR_STATUS_PASSIVE);
    tray->rid = resources_of(call.app, call.window).add(&call.window, tray);
    trays.by_id[name] = tray;
    return json{{"rid", tray->rid}, {"id", name}};
}

std::shared_ptr<TrayIcon> tray_by_id(CoreCall& call, const std::string& id) {
    TrayIcons& trays = trays_of(call.app);
    const auto it = trays.by_id.find(id);
    if (it == trays.by_id.end()) {
        return nullptr;
    }
    auto tray = it->second.lock();
    if (!tray) {
        trays.by_id.erase(it);
        return nullptr;
    }
    // Another web view's icon is not this page's to see.
    return tray_of(call, tray->rid).value_or(nullptr);
}

Reply get_by_id(CoreCall& call) {
    auto id = text_arg(call, "id");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto tray = tray_by_id(call, *id);
    return tray ? json{{"rid", tray->rid}, {"id", tray->id}} : json(nullptr);
}

Reply remove_by_id(CoreCall& call) {
    auto id = text_arg(call, "id");
    if (!id) {
        return std::unexpected(id.error());
    }
    auto tray = tray_by_id(call, *id);
    if (!tray) {
        return std::unexpected("tray: no icon with id `" + *id + "`");
    }
    resources_of(call.app, call.window).close(&call.window, tray->rid);
    trays_of(call.app).by_id.erase(*id);
    return json(nullptr);
}

Reply set_icon(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto icon = icon_arg(call);
    if (!icon) {
        return std::unexpected(icon.error());
    }
    if (!*icon) {
        (*tray)->remove_icon_file();
        (*tray)->icon_name.clear();
        app_indicator_set_icon_full((*tray)->indicator.get(), "", (*tray)->tooltip.c_str());
        return json(nullptr);
    }
    if (auto shown = show_icon(call.app, **tray, **icon); !shown) {
        return std::unexpected(shown.error());
    }
    return json(nullptr);
}

Reply set_menu(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto menu = menu_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    show_menu(**tray, call.window, *menu);
    return json(nullptr);
}

Reply set_tooltip(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto tooltip = optional_text_arg(call, "tooltip");
    if (!tooltip) {
        return std::unexpected(tooltip.error());
    }
    (*tray)->tooltip = tooltip->value_or("");
    app_indicator_set_icon_full((*tray)->indicator.get(), (*tray)->icon_name.c_str(),
                                (*tray)->tooltip.c_str());
    return json(nullptr);
}

Reply set_title(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto title = optional_text_arg(call, "title");
    if (!title) {
        return std::unexpected(title.error());
    }
    (*tray)->title = title->value_or("");
    app_indicator_set_title((*tray)->indicator.get(), (*tray)->title.c_str());
    return json(nullptr);
}

Reply set_visible(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto visible = flag(call, "visible");
    if (!visible) {
        return std::unexpected(visible.error());
    }
    (*tray)->visible = *visible;
    app_indicator_set_status((*tray)->indicator.get(),
                             *visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return json(nullptr);
}

// Where later icons of the tray icon are written; null goes back to the default, a private
// directory under the user's runtime directory.
Reply set_temp_dir_path(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto path = optional_text_arg(call, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    std::string dir = path->value_or(default_icon_dir(call.app));
    if (!dir.starts_with("/")) {
        return std::unexpected("tray: the icon directory must be an absolute path, not `" + dir +
                               "`");
    }
    if (auto made = platform::make_private_dir(dir); !made) {
        return std::unexpected("tray: " + made.error());
    }
    (*tray)->icon_dir = std::move(dir);
    return json(nullptr);
}

Reply set_icon_as_template(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto value = flag(call, "as_template");
    if (!value) {
        return std::unexpected(value.error());
    }
    (*tray)->icon_as_template = *value;
    return json(nullptr);
}

Reply set_menu_on_left_click(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    auto value = flag(call, "menu_on_left_click");
    if (!value) {
        return std::unexpected(value.error());
    }
    (*tray)->menu_on_left_click = *value;
    return json(nullptr);
}

Reply rect(CoreCall& call) {
    auto tray = tray_arg(call);
    if (!tray) {
        return std::unexpected(tray.error());
    }
    return json(nullptr);
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"new", make_new},
    {"get_by_id", get_by_id},
    {"remove_by_id", remove_by_id},
    {"set_icon", set_icon},
    {"set_menu", set_menu},
    {"set_tooltip", set_tooltip},
    {"set_title", set_title},
    {"set_visible", set_visible},
    {"set_temp_dir_path", set_temp_dir_path},
    {"set_icon_as_template", set_icon_as_template},
    {"set_menu_on_left_click", set_menu_on_left_click},
    {"rect", rect},
};

}  // namespace

std::span<const CoreHandlerEntry> tray_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
