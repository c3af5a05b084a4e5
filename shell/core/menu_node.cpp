#include "shell/core/menu_node.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/glib_ptr.h"
#include "shell/window.h"

namespace kelvo::shell::core {

namespace {

constexpr std::pair<std::string_view, MenuKind> kKinds[] = {
    {"menu", MenuKind::Menu},     {"submenu", MenuKind::Submenu},
    {"normal", MenuKind::Normal}, {"check", MenuKind::Check},
    {"icon", MenuKind::Icon},     {"predefined", MenuKind::Predefined},
};

struct PredefinedEntry {
    std::string_view name;
    PredefinedItem item;
    std::string_view text;
};

constexpr PredefinedEntry kPredefined[] = {
    {"separator", PredefinedItem::Separator, ""},
    {"copy", PredefinedItem::Copy, "Copy"},
    {"cut", PredefinedItem::Cut, "Cut"},
    {"paste", PredefinedItem::Paste, "Paste"},
    {"select_all", PredefinedItem::SelectAll, "Select All"},
    {"undo", PredefinedItem::Undo, "Undo"},
    {"redo", PredefinedItem::Redo, "Redo"},
    {"minimize", PredefinedItem::Minimize, "Minimize"},
    {"maximize", PredefinedItem::Maximize, "Maximize"},
    {"fullscreen", PredefinedItem::Fullscreen, "Toggle Full Screen"},
    {"close_window", PredefinedItem::CloseWindow, "Close Window"},
    {"quit", PredefinedItem::Quit, "Quit"},
    {"about", PredefinedItem::About, "About"},
};

// Menu icons are shown at the size of the menu's text.
constexpr int kIconSize = 16;

bool parse_gtk_accelerator(const Accelerator& accelerator, guint* key, GdkModifierType* mods) {
    const std::string text = gtk_accelerator_text(accelerator);
    gtk_accelerator_parse(text.c_str(), key, mods);
    return *key != 0;
}

}  // namespace

std::optional<MenuKind> menu_kind_of(std::string_view name) {
    for (const auto& [text, kind] : kKinds) {
        if (text == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::string_view menu_kind_name(MenuKind kind) {
    for (const auto& [text, k] : kKinds) {
        if (k == kind) {
            return text;
        }
    }
    return "";
}

std::optional<PredefinedItem> predefined_item_of(std::string_view name) {
    for (const PredefinedEntry& entry : kPredefined) {
        if (entry.name == name) {
            return entry.item;
        }
    }
    return std::nullopt;
}

std::string predefined_item_names() {
    std::string names;
    for (const PredefinedEntry& entry : kPredefined) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names;
}

std::string_view predefined_item_text(PredefinedItem item) {
    for (const PredefinedEntry& entry : kPredefined) {
        if (entry.item == item) {
            return entry.text;
        }
    }
    return "";
}

// GLib trampolines: no exception may leave them.
void on_menu_item_activate(GtkWidget* item, void* data) {
    try {
        static_cast<MenuNode*>(data)->activated(item);
    } catch (...) {
        g_critical("kelvo: a menu item's activation failed");
    }
}

void on_menu_widget_destroy(GtkWidget* widget, void* data) {
    static_cast<MenuNode*>(data)->view_destroyed(widget);
}

MenuNode::MenuNode(App& app, Window& owner, MenuKind kind, std::string id)
    : m_app(app), m_owner(owner.weak_from_this()), m_kind(kind), m_id(std::move(id)) {}

MenuNode::~MenuNode() {
    // Views of this node that still exist sit in the menus of a view of a parent that let go
    // of it, or are roots whose holder let go: either way nothing may call back into it.
    const std::vector<View> views = std::exchange(m_views, {});
    for (const View& view : views) {
        if (view.item != nullptr) {
            g_signal_handlers_disconnect_by_data(view.item, this);
        }
        if (view.shell != nullptr) {
            g_signal_handlers_disconnect_by_data(view.shell, this);
        }
        if (view.item != nullptr) {
            gtk_widget_destroy(view.item);
        }
    }
    for (const auto& child : m_children) {
        child->m_parent = nullptr;
    }
}

void MenuNode::set_text(std::string text) {
    m_text = std::move(text);
    for (const View& view : m_views) {
        if (view.label != nullptr) {
            gtk_label_set_text(GTK_LABEL(view.label), m_text.c_str());
        }
    }
}

void MenuNode::set_enabled(bool enabled) {
    m_enabled = enabled;
    for (const View& view : m_views) {
        if (view.item != nullptr) {
            gtk_widget_set_sensitive(view.item, enabled ? TRUE : FALSE);
        }
    }
}

void MenuNode::set_checked(bool checked) {
    m_checked = checked;
    if (m_kind != MenuKind::Check) {
        return;
    }
    m_syncing = true;
    for (const View& view : m_views) {
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(view.item), checked ? TRUE : FALSE);
    }
    m_syncing = false;
}

void MenuNode::set_accelerator(std::optional<Accelerator> accelerator) {
    for (const View& view : m_views) {
        bind_accelerator(view, m_accelerator, false);
        bind_accelerator(view, accelerator, true);
    }
    m_accelerator = std::move(accelerator);
}

void MenuNode::set_icon(std::shared_ptr<Image> icon) {
    m_icon = std::move(icon);
    for (const View& view : m_views) {
        if (view.item == nullptr || m_kind != MenuKind::Icon) {
            continue;
        }
        // The image sits before the label in the item's box.
        GtkWidget* box = gtk_bin_get_child(GTK_BIN(view.item));
        GList* children = gtk_container_get_children(GTK_CONTAINER(box));
        if (children != nullptr && GTK_IS_IMAGE(children->data)) {
            GtkImage* image = GTK_IMAGE(children->data);
            if (m_icon) {
                auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(image_pixbuf(*m_icon));
                auto scaled = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(
                    pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
                gtk_image_set_from_pixbuf(image, scaled.get());
            } else {
                gtk_image_clear(image);
            }
        }
        g_list_free(children);
    }
}

void MenuNode::insert(std::size_t position, std::shared_ptr<MenuNode> child) {
    position = std::min(position, m_children.size());
    child->m_parent = this;
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(position), child);
    const std::vector<View> views = m_views;
    for (const View& view : views) {
        GtkWidget* item = child->build_item(view.accelerators, view.window);
        gtk_menu_shell_insert(GTK_MENU_SHELL(view.shell), item, static_cast<gint>(position));
    }
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
    if (position >= m_children.size()) {
        return nullptr;
    }
    std::shared_ptr<MenuNode> child = m_children[position];
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(position));
    child->m_parent = nullptr;
    // Every view of the child sits in a view of this node.
    const std::vector<View> views = child->m_views;
    for (const View& view : views) {
        gtk_widget_destroy(view.item);
    }
    return child;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view id) const {
    for (const auto& child : m_children) {
        if (child->m_id == id) {
            return child;
        }
        if (auto found = child->find(id)) {
            return found;
        }
    }
    return nullptr;
}

bool MenuNode::is_self_or_ancestor(const MenuNode* node) const {
    for (const MenuNode* at = this; at != nullptr; at = at->m_parent) {
        if (at == node) {
            return true;
        }
    }
    return false;
}

GtkWidget* MenuNode::make_view(bool bar, GtkAccelGroup* accelerators, Window& window) {
    GtkWidget* shell = bar ? gtk_menu_bar_new() : gtk_menu_new();
    g_object_ref_sink(shell);
    if (!bar && accelerators != nullptr) {
        gtk_menu_set_accel_group(GTK_MENU(shell), accelerators);
    }
    View view{nullptr, shell, nullptr, accelerators, window.weak_from_this()};
    m_views.push_back(view);
    g_signal_connect(shell, "destroy", G_CALLBACK(on_menu_widget_destroy), this);
    build_children(view);
    return shell;
}

void MenuNode::build_children(const View& view) {
    for (const auto& child : m_children) {
        GtkWidget* item = child->build_item(view.accelerators, view.window);
        gtk_menu_shell_append(GTK_MENU_SHELL(view.shell), item);
    }
}

GtkWidget* MenuNode::build_item(GtkAccelGroup* accelerators, const std::weak_ptr<Window>& window) {
    View view{nullptr, nullptr, nullptr, accelerators, window};
    const std::string text = m_kind == MenuKind::Predefined && m_text.empty()
                                 ? std::string(predefined_item_text(m_predefined))
                                 : m_text;
    if (m_kind == MenuKind::Predefined && m_predefined == PredefinedItem::Separator) {
        view.item = gtk_separator_menu_item_new();
    } else if (m_kind == MenuKind::Check) {
        view.item = gtk_check_menu_item_new_with_label(text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(view.item), m_checked ? TRUE : FALSE);
        view.label = gtk_bin_get_child(GTK_BIN(view.item));
    } else if (m_kind == MenuKind::Icon) {
        view.item = gtk_menu_item_new();
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* image = gtk_image_new();
        if (m_icon) {
            auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(image_pixbuf(*m_icon));
            auto scaled = GObjectPtr<GdkPixbuf>::adopt(
                gdk_pixbuf_scale_simple(pixbuf.get(), kIconSize, kIconSize, GDK_INTERP_BILINEAR));
            gtk_image_set_from_pixbuf(GTK_IMAGE(image), scaled.get());
        }
        gtk_widget_set_size_request(image, kIconSize, kIconSize);
        view.label = gtk_accel_label_new(text.c_str());
        gtk_label_set_xalign(GTK_LABEL(view.label), 0);
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(view.label), view.item);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), view.label, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(view.item), box);
    } else {
        view.item = gtk_menu_item_new_with_label(text.c_str());
        view.label = gtk_bin_get_child(GTK_BIN(view.item));
    }
    gtk_widget_set_sensitive(view.item, m_enabled ? TRUE : FALSE);
    if (m_kind == MenuKind::Submenu) {
        view.shell = gtk_menu_new();
        if (accelerators != nullptr) {
            gtk_menu_set_accel_group(GTK_MENU(view.shell), accelerators);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(view.item), view.shell);
        g_signal_connect(view.shell, "destroy", G_CALLBACK(on_menu_widget_destroy), this);
    } else {
        g_signal_connect(view.item, "activate", G_CALLBACK(on_menu_item_activate), this);
    }
    g_signal_connect(view.item, "destroy", G_CALLBACK(on_menu_widget_destroy), this);
    bind_accelerator(view, m_accelerator, true);
    m_views.push_back(view);
    if (view.shell != nullptr) {
        build_children(view);
    }
    gtk_widget_show_all(view.item);
    return view.item;
}

void MenuNode::bind_accelerator(const View& view, const std::optional<Accelerator>& accelerator,
                                bool add) {
    if (!accelerator || view.item == nullptr || view.label == nullptr ||
        m_kind == MenuKind::Submenu) {
        return;
    }
    guint key = 0;
    GdkModifierType mods{};
    if (!parse_gtk_accelerator(*accelerator, &key, &mods)) {
        return;
    }
    if (view.accelerators != nullptr) {
        // Bound to the window's group, the accelerator works while the menu is closed, and the
        // label shows it on its own.
        if (add) {
            gtk_widget_add_accelerator(view.item, "activate", view.accelerators, key, mods,
                                       GTK_ACCEL_VISIBLE);
        } else {
            gtk_widget_remove_accelerator(view.item, view.accelerators, key, mods);
        }
    } else if (GTK_IS_ACCEL_LABEL(view.label)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(view.label), add ? key : 0,
                                  add ? mods : GdkModifierType{});
    }
}

void MenuNode::activated(GtkWidget* item) {
    if (m_syncing) {
        return;
    }
    nlohmann::json payload = {{"id", m_id}};
    if (m_kind == MenuKind::Check) {
        // GTK has toggled the item that was activated; the others follow it.
        set_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE);
        payload["checked"] = m_checked;
    }
    if (m_kind == MenuKind::Predefined) {
        for (const View& view : m_views) {
            if (view.item == item) {
                if (auto window = view.window.lock(); window && !window->closed()) {
                    run_predefined(*window);
                }
                break;
            }
        }
        return;
    }
    if (auto owner = m_owner.lock(); owner && !owner->closed()) {
        deliver_event(*owner, std::string(kMenuActivatedEvent), payload);
    }
}

void MenuNode::run_predefined(Window& window) {
    WebKitWebView* view = window.webview();
    GtkWindow* gtk = GTK_WINDOW(window.widget());
    switch (m_predefined) {
        case PredefinedItem::Separator:
            break;
        case PredefinedItem::Copy:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
            break;
        case PredefinedItem::Cut:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
            break;
        case PredefinedItem::Paste:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case PredefinedItem::SelectAll:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case PredefinedItem::Undo:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
            break;
        case PredefinedItem::Redo:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
            break;
        case PredefinedItem::Minimize:
            gtk_window_iconify(gtk);
            break;
        case PredefinedItem::Maximize:
            if (gtk_window_is_maximized(gtk) != FALSE) {
                gtk_window_unmaximize(gtk);
            } else {
                gtk_window_maximize(gtk);
            }
            break;
        case PredefinedItem::Fullscreen: {
            GdkWindow* gdk = gtk_widget_get_window(window.widget());
            if (gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
                gtk_window_unfullscreen(gtk);
            } else {
                gtk_window_fullscreen(gtk);
            }
            break;
        }
        case PredefinedItem::CloseWindow:
            // As the window manager's close button does: the window's close handling runs.
            gtk_window_close(gtk);
            break;
        case PredefinedItem::Quit:
            m_app.exit(0);
            break;
        case PredefinedItem::About: {
            const ShellContext& context = m_app.context();
            gtk_show_about_dialog(gtk, "program-name", context.product_name.c_str(), "version",
                                  context.version.c_str(), nullptr);
            break;
        }
    }
}

void MenuNode::view_destroyed(GtkWidget* widget) {
    std::erase_if(m_views, [widget](const View& view) {
        return view.item == widget || (view.item == nullptr && view.shell == widget);
    });
}

}  // namespace kelvo::shell::core
