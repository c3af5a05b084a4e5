/*
 * Answers a page's menu commands: a table at the end pairs command names with handlers that take a
 * CoreCall and return JSON or an error text. Menus are trees of shared MenuNode objects, which the
 * page names by resource id; node_of turns an id into a node and rid_of hands ids out. JSON
 * descriptions become trees through build_node and items_of, which call each other and check
 * everything before a menu is changed. Menu bars are recorded in one MenuBars state per
 * application, which show_bar and remove_bar keep in step with the GTK windows and a window event
 * handler clears on destruction.
 */
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <set>

#include "shell/app.h"
#include "shell/core/args.h"
#include "shell/core/menu.h"
#include "shell/core/resources.h"
#include "shell/glib_ptr.h"
#include "shell/window.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

// Deeper trees are refused: building one recurses once a level.
constexpr int kMaxDepth = 32;

// What shows a menu in windows: each window's own menu bar, and the application's menu, which
// shows in every window without a menu of its own.
struct MenuBars {
    // The bar one window shows now. The accelerator group is kept beside the widget because
    // remove_bar has to detach exactly this group from the window.
    struct Bar {
        std::shared_ptr<MenuNode> menu;
        GObjectPtr<GtkWidget> widget;
        GObjectPtr<GtkAccelGroup> accelerators;
        // Decides who may replace the bar: set_as_app_menu and clear_app_menu touch a bar only
        // when this is true, so a window's own menu survives both.
        bool from_app_menu = false;
    };
    // Keyed by address, and the address is only compared, never followed. Entries must go when the
    // window is destroyed, or a later window at the same address would seem to have a bar.
    std::map<const Window*, Bar> bars;
    std::shared_ptr<MenuNode> app_menu;
    // The window whose page last called set_as_app_menu. When it is destroyed, the application's
    // menu goes from the other windows too.
    const Window* app_menu_owner = nullptr;
    // Windows that already have the handler of hook_window, so showing a second or third menu in a
    // window does not register it again.
    std::set<const Window*> hooked;
};

// The handlers registered in hook_window keep the returned reference, so the state has to stay at
// one address for as long as window events can arrive.
MenuBars& bars_of(App& app) {
    app.manage<MenuBars>();
    return *app.state<MenuBars>();
}

// Takes down whatever bar the window shows, its own or the application's; a window without one is
// left as it is.
void remove_bar(Window& window, MenuBars& bars) {
    const auto it = bars.bars.find(&window);
    if (it == bars.bars.end()) {
        return;
    }
    // The entry leaves the map before any GTK call, and the local keeps the references to the
    // widget and the group until the function returns.
    MenuBars::Bar bar = std::move(it->second);
    bars.bars.erase(it);
    // For a closed window it is enough to drop the references; its GTK widget is not touched.
    if (window.closed()) {
        return;
    }
    // The bar is taken out of the window before it is destroyed. The accelerator group was added
    // to the window separately, so it has to be removed separately, or each replaced menu would
    // leave another group on the window.
    window.set_menu_bar(nullptr);
    gtk_window_remove_accel_group(GTK_WINDOW(window.widget()), bar.accelerators.get());
    gtk_widget_destroy(bar.widget.get());
}

// Declared early because the handler in hook_window calls it.
void clear_app_menu(App& app, MenuBars& bars);

// Makes sure that the window's destruction clears the pointers MenuBars holds to it. Whatever
// stores a window's address there must call this for that window.
void hook_window(App& app, Window& window, MenuBars& bars) {
    if (!bars.hooked.insert(&window).second) {
        return;
    }
    // The handler captures app and bars by reference, so both must outlive the events of the
    // window.
    window.on_window_event([&app, &bars](Window& w, WindowEvent event) {
        if (event != WindowEvent::Destroyed) {
            return;
        }
        // The entry is erased directly, not through remove_bar, so no menu bar is detached from a
        // window being destroyed. It also goes before clear_app_menu runs, whose loop then finds
        // no bar for this window should the window still be listed.
        bars.bars.erase(&w);
        bars.hooked.erase(&w);
        if (bars.app_menu_owner == &w) {
            clear_app_menu(app, bars);
        }
    });
}

// Replaces the window's bar with a new view of the menu. The window is hooked first, so the entry
// stored at the end is sure to be erased on destruction.
void show_bar(App& app, Window& window, const std::shared_ptr<MenuNode>& menu, bool from_app_menu,
              MenuBars& bars) {
    hook_window(app, window, bars);
    remove_bar(window, bars);
    MenuBars::Bar bar;
    bar.menu = menu;
    // gtk_accel_group_new returns a reference the caller owns, so it is adopted.
    bar.accelerators = GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new());
    bar.from_app_menu = from_app_menu;
    gtk_window_add_accel_group(GTK_WINDOW(window.widget()), bar.accelerators.get());
    // The view gets the same group that was just added to the window; a popup, by contrast, is
    // made with false and no group.
    bar.widget =
        GObjectPtr<GtkWidget>::adopt(menu->make_view(true, bar.accelerators.get(), window));
    window.set_menu_bar(bar.widget.get());
    // emplace does nothing when the key exists and would drop the new bar; the remove_bar call
    // above guarantees that the key is free.
    bars.bars.emplace(&window, std::move(bar));
}

// Takes the application's menu out of each window that shows it. For example, if window A set it,
// B shows it and C has its own menu, destroying A removes the bar of B and leaves C alone.
void clear_app_menu(App& app, MenuBars& bars) {
    bars.app_menu = nullptr;
    bars.app_menu_owner = nullptr;
    for (const auto& window : app.windows()) {
        const auto it = bars.bars.find(window.get());
        if (it != bars.bars.end() && it->second.from_app_menu) {
            remove_bar(*window, bars);
        }
    }
}

// The key is the full path to the value, so an error deep in a tree can be located: key
// "items[1].text" with "a string" gives "invalid args `items[1].text` for command `...`: expected
// a string".
std::string invalid(CoreCall& call, const std::string& key, std::string_view expected) {
    return "invalid args `" + key + "` for command `" + call.request.command + "`: expected " +
           std::string(expected);
}

// The node `rid` of the calling web view.
Arg<std::shared_ptr<MenuNode>> node_of(CoreCall& call, std::uint64_t rid) {
    // Separates an id that names some other kind of resource from one that names nothing; both
    // come back as an empty node.
    bool wrong_type = false;
    auto node = resources_of(call.app, call.window).get<MenuNode>(&call.window, rid, &wrong_type);
    if (!node) {
        return std::unexpected("resource id " + std::to_string(rid) +
                               (wrong_type ? " is not a menu item" : " not found"));
    }
    return node;
}

Arg<std::shared_ptr<MenuNode>> node_arg(CoreCall& call) {
    auto rid = rid_arg(call);
    if (!rid) {
        return std::unexpected(rid.error());
    }
    return node_of(call, *rid);
}

// The id the page knows the node by, handing out one when it has none (or closed the one it had).
std::uint64_t rid_of(CoreCall& call, const std::shared_ptr<MenuNode>& node) {
    // A stored rid counts only if the table still gives this very node for it. Once the page has
    // closed that id, the lookup no longer matches and the node is added again under a new one.
    ResourceTable& table = resources_of(call.app, call.window);
    if (node->rid == 0 || table.get<MenuNode>(&call.window, node->rid) != node) {
        node->rid = table.add(&call.window, node);
    }
    return node->rid;
}

// Not a pure read: a node without an open id gets one here. That is how children described inline,
// which have no id at first, become reachable for the page.
json describe(CoreCall& call, const std::shared_ptr<MenuNode>& node) {
    return {{"rid", rid_of(call, node)},
            {"id", node->id()},
            {"kind", std::string(menu_kind_name(node->kind()))}};
}

// Gives item-1, item-2 and so on, one count for the whole process. The counter has no lock and
// relies on being called from a single thread.
std::string make_id() {
    static std::uint64_t next = 0;
    return "item-" + std::to_string(++next);
}

// A missing key and null both give an empty optional, which leaves the default to the caller; a
// value of another type is an error. `at` is the path prefix, so "items[0]." and "enabled" are
// reported as items[0].enabled.
Arg<std::optional<bool>> flag(CoreCall& call, const json& object, const std::string& at,
                              const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<bool>();
    }
    if (!it->is_boolean()) {
        return std::unexpected(invalid(call, at + key, "a boolean"));
    }
    return std::optional<bool>(it->get<bool>());
}

// Same contract as flag, for strings. An empty string counts as given, so an "id" of "" is kept
// and not replaced by a generated one.
Arg<std::optional<std::string>> text(CoreCall& call, const json& object, const std::string& at,
                                     const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<std::string>();
    }
    if (!it->is_string()) {
        return std::unexpected(invalid(call, at + key, "a string"));
    }
    return std::optional<std::string>(it->get<std::string>());
}

// Null means no accelerator and is a success, not an error. Errors from parsing are passed on as
// they are, without the key.
Arg<std::optional<Accelerator>> accelerator_of(CoreCall& call, const json& value,
                                               const std::string& key) {
    if (value.is_null()) {
        return std::optional<Accelerator>();
    }
    if (!value.is_string()) {
        return std::unexpected(invalid(call, key, "a string"));
    }
    auto parsed = parse_accelerator(value.get<std::string>());
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return std::optional<Accelerator>(std::move(*parsed));
}

// A success can hold a null pointer, which means no icon; callers have to tell that from the error
// case.
Arg<std::shared_ptr<Image>> icon_of(CoreCall& call, const json& value, const std::string& key) {
    if (value.is_null()) {
        return std::shared_ptr<Image>();
    }
    // Reading the value as signed also refuses unsigned numbers too large for int64: 2^63 comes
    // out negative and fails like 0 or -1.
    if (!(value.is_number_unsigned() || value.is_number_integer()) ||
        value.get<std::int64_t>() <= 0) {
        return std::unexpected(invalid(call, key, "an image's resource id"));
    }
    return image_resource(call, value.get<std::uint64_t>());
}

// Declared early because items_of and build_node call each other, one level of the tree at a time.
Arg<std::shared_ptr<MenuNode>> build_node(CoreCall& call, const json& object, const std::string& at,
                                          int depth);

// The items of `value` (an array of item descriptions or ids of items of the calling web
// view), each in no menu yet, none of them `into` or above it.
Arg<std::vector<std::shared_ptr<MenuNode>>> items_of(CoreCall& call, const json& value,
                                                     const std::string& key, const MenuNode* into,
                                                     int depth) {
    if (!value.is_array()) {
        return std::unexpected(
            invalid(call, key, "an array of menu items (item objects or resource ids)"));
    }
    // Nodes are only collected here. Callers insert them after the whole list has passed, so a bad
    // third entry does not leave the first two in the menu.
    std::vector<std::shared_ptr<MenuNode>> items;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& entry = value[i];
        // The path grows with the nesting: entry 2 of "items" is "items[2]", and the first entry
        // of its own list is "items[2].items[0]".
        const std::string at = key + "[" + std::to_string(i) + "]";
        std::shared_ptr<MenuNode> node;
        if (entry.is_object()) {
            auto built = build_node(call, entry, at + ".", depth + 1);
            if (!built) {
                return std::unexpected(built.error());
            }
            node = std::move(*built);
        } else if ((entry.is_number_unsigned() || entry.is_number_integer()) &&
                   entry.get<std::int64_t>() > 0) {
            auto found = node_of(call, entry.get<std::uint64_t>());
            if (!found) {
                return std::unexpected(found.error());
            }
            node = std::move(*found);
        } else {
            return std::unexpected(
                invalid(call, at, "a menu item (an item object or a resource id)"));
        }
        // The kind Menu is kept for roots, which become menu bars or popups; nesting is done with
        // submenus.
        if (node->kind() == MenuKind::Menu) {
            return std::unexpected("a menu cannot be an item of a menu; make it a submenu");
        }
        // A node has a single parent. The search through `items` is needed for a list such as [7,
        // 7]: nothing has been inserted yet, so the second 7 still has no parent.
        if (node->parent() != nullptr ||
            std::find(items.begin(), items.end(), node) != items.end()) {
            return std::unexpected("menu item `" + node->id() +
                                   "` is in a menu already; remove it from there first");
        }
        // Prevents a cycle, which would make recursion over the tree endless and keep its shared
        // pointers alive for good. The parent check does not cover this: if parentless submenu A
        // holds B, adding A to B passes that check and is caught here.
        if (into != nullptr && into->is_self_or_ancestor(node.get())) {
            return std::unexpected("menu item `" + node->id() + "` cannot go inside itself");
        }
        items.push_back(std::move(node));
    }
    return items;
}

// Builds one node and, through items_of, everything below it. No resource id is handed out here,
// so a description that fails halfway leaves no entry in the page's resource table.
Arg<std::shared_ptr<MenuNode>> build_node(CoreCall& call, const json& object, const std::string& at,
                                          int depth) {
    // The root has depth 0 and each nested item one more, so depth 32 is still built and 33 is
    // refused, before its own items are looked at.
    if (depth > kMaxDepth) {
        return std::unexpected("menu: items nest deeper than " + std::to_string(kMaxDepth) +
                               " levels");
    }
    auto kind_name = text(call, object, at, "kind");
    if (!kind_name) {
        return std::unexpected(kind_name.error());
    }
    if (!*kind_name) {
        return std::unexpected("command " + call.request.command + " missing required key " + at +
                               "kind");
    }
    const auto kind = menu_kind_of(**kind_name);
    if (!kind) {
        return std::unexpected(invalid(
            call, at + "kind",
            "one of menu, submenu, normal, check, icon, predefined; got `" + **kind_name + "`"));
    }
    auto id = text(call, object, at, "id");
    auto label = text(call, object, at, "text");
    auto enabled = flag(call, object, at, "enabled");
    auto checked = flag(call, object, at, "checked");
    auto predefined = text(call, object, at, "predefined");
    // Reports the first failure in the order the keys were read. The pointers refer to errors
    // inside the results above, which outlive the loop.
    for (const auto* failed :
         {id ? nullptr : &id.error(), label ? nullptr : &label.error(),
          enabled ? nullptr : &enabled.error(), checked ? nullptr : &checked.error(),
          predefined ? nullptr : &predefined.error()}) {
        if (failed != nullptr) {
            return std::unexpected(*failed);
        }
    }
    // A missing key is turned into null, so both mean no accelerator; the icon below is read the
    // same way.
    auto accelerator =
        accelerator_of(call, object.value("accelerator", json(nullptr)), at + "accelerator");
    if (!accelerator) {
        return std::unexpected(accelerator.error());
    }
    auto icon = icon_of(call, object.value("icon", json(nullptr)), at + "icon");
    if (!icon) {
        return std::unexpected(icon.error());
    }
    auto node = std::make_shared<MenuNode>(call.app, call.window, *kind,
                                           id->has_value() ? **id : make_id());
    // Only this kind requires the "predefined" key. For other kinds it must still be a string or
    // null, but its value is not used.
    if (*kind == MenuKind::Predefined) {
        if (!*predefined) {
            return std::unexpected("command " + call.request.command + " missing required key " +
                                   at + "predefined");
        }
        const auto item = predefined_item_of(**predefined);
        if (!item) {
            return std::unexpected(
                invalid(call, at + "predefined",
                        "one of " + predefined_item_names() + "; got `" + **predefined + "`"));
        }
        node->set_predefined(*item);
    }
    // Defaults for missing keys: empty text, enabled, unchecked. They are applied whatever the
    // kind.
    node->set_text(label->value_or(""));
    node->set_enabled(enabled->value_or(true));
    node->set_checked(checked->value_or(false));
    node->set_accelerator(std::move(*accelerator));
    node->set_icon(std::move(*icon));
    const auto items = object.find("items");
    if (items != object.end() && !items->is_null()) {
        // An item that cannot hold others is refused even with an empty array; null counts as no
        // items.
        if (!node->is_container()) {
            return std::unexpected("a " + std::string(menu_kind_name(*kind)) +
                                   " item holds no items");
        }
        auto children = items_of(call, *items, at + "items", node.get(), depth);
        if (!children) {
            return std::unexpected(children.error());
        }
        // Inserting at the current size appends, so the children keep the order of the array.
        for (auto& child : *children) {
            node->insert(node->children().size(), std::move(child));
        }
    }
    return node;
}

// Only the new root gets a resource id in the answer; items described inline below it get theirs
// when the page lists or looks them up.
Reply make_new(CoreCall& call) {
    const auto* object = std::get_if<json>(&call.request.payload);
    if (object == nullptr || !object->is_object()) {
        return std::unexpected("command " + call.request.command +
                               " expects an object of named arguments");
    }
    // The empty path makes errors at the top level name the bare key, such as kind, and nested
    // ones start with items[0].
    auto node = build_node(call, *object, "", 0);
    if (!node) {
        return std::unexpected(node.error());
    }
    return json{{"rid", rid_of(call, *node)}, {"id", (*node)->id()}};
}

// Accepts menus and submenus alike; root_menu_arg is the stricter check for commands that need a
// whole menu.
Arg<std::shared_ptr<MenuNode>> container_arg(CoreCall& call) {
    auto node = node_arg(call);
    if (node && !(*node)->is_container()) {
        return std::unexpected("resource id " + std::to_string((*node)->rid) +
                               " is not a menu or submenu");
    }
    return node;
}

// Shared by append, prepend and insert; without a position the items go to the end.
Reply add_items(CoreCall& call, std::optional<std::size_t> position) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    const json value = value_arg(call, "items");
    if (value.is_null()) {
        return std::unexpected("command " + call.request.command + " missing required key items");
    }
    // Passing the menu itself lets items_of refuse the menu and whatever it sits in. On an error
    // the menu is still unchanged.
    auto items = items_of(call, value, "items", menu->get(), 0);
    if (!items) {
        return std::unexpected(items.error());
    }
    // The position moves on with each item, which keeps the given order: inserting [x, y] at 1
    // into [a, b] puts x at 1 and y at 2, giving [a, x, y, b].
    std::size_t at = position.value_or((*menu)->children().size());
    for (auto& item : *items) {
        (*menu)->insert(at++, std::move(item));
    }
    return json(nullptr);
}

Reply append(CoreCall& call) {
    return add_items(call, std::nullopt);
}

Reply prepend(CoreCall& call) {
    return add_items(call, 0);
}

Reply insert(CoreCall& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    // The current number of items is the limit passed for the position, so the menu has to be
    // resolved before the position can be checked. add_items then resolves it again from the same
    // call.
    auto position = count_arg(call, "position", (*menu)->children().size());
    if (!position) {
        return std::unexpected(position.error());
    }
    return add_items(call, *position);
}

Reply remove(CoreCall& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    auto item_rid = count_arg(call, "item", std::uint64_t{1} << 53);
    if (!item_rid) {
        return std::unexpected(item_rid.error());
    }
    auto item = node_of(call, *item_rid);
    if (!item) {
        return std::unexpected(item.error());
    }
    // Compares nodes by identity among the direct children only; an item inside a nested submenu
    // is reported as not in this menu. The reference is to the live list, so the index is worked
    // out before remove_at changes it.
    const auto& children = (*menu)->children();
    const auto it = std::find(children.begin(), children.end(), *item);
    if (it == children.end()) {
        return std::unexpected("menu item `" + (*item)->id() + "` is not in this menu");
    }
    (*menu)->remove_at(static_cast<std::size_t>(it - children.begin()));
    return json(nullptr);
}

Reply remove_at(CoreCall& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    auto position = count_arg(call, "position", std::uint64_t{1} << 53);
    if (!position) {
        return std::unexpected(position.error());
    }
    // The removed item is described with its resource id, so the page can insert it elsewhere. An
    // empty result is answered with null, not with an error.
    auto removed = (*menu)->remove_at(*position);
    return removed ? describe(call, removed) : json(nullptr);
}

Reply items(CoreCall& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    // Lists the direct children in menu order; a submenu appears as one entry, and its own items
    // take another call with its rid.
    json out = json::array();
    for (const auto& child : (*menu)->children()) {
        out.push_back(describe(call, child));
    }
    return out;
}

Reply get(CoreCall& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    auto id = text_arg(call, "id");
    if (!id) {
        return std::unexpected(id.error());
    }
    // No match is an ordinary answer, null, not an error.
    auto found = (*menu)->find(*id);
    return found ? describe(call, found) : json(nullptr);
}

// A popup menu lives until it closes; it holds its menu while it shows.
struct Popup {
    std::shared_ptr<MenuNode> menu;
    GObjectPtr<GtkWidget> widget;
};

Reply popup(CoreCall& call) {
    auto menu = container_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    // Giving either coordinate selects placement at a point, and then both are read; if both fail,
    // the error for x is the one reported.
    const bool at_point = !value_arg(call, "x").is_null() || !value_arg(call, "y").is_null();
    double x = 0;
    double y = 0;
    if (at_point) {
        auto px = number_arg(call, "x");
        auto py = number_arg(call, "y");
        if (!px || !py) {
            return std::unexpected(!px ? px.error() : py.error());
        }
        x = *px;
        y = *py;
    }
    GtkWidget* toplevel = (*window)->widget();
    // A widget has no GdkWindow until it is realized, and the placement at a point needs one. This
    // is the last check that can fail, so the Popup allocated below is not lost on an error
    // return.
    GdkWindow* gdk = gtk_widget_get_window(toplevel);
    if (gdk == nullptr || gtk_widget_get_mapped(toplevel) == FALSE) {
        return std::unexpected("window `" + (*window)->label() + "` is not shown");
    }
    // From here no scope owns the Popup; the deactivate handler is what frees it. No accelerator
    // group is passed, as the view belongs to no menu bar.
    auto* shown = new Popup{
        *menu, GObjectPtr<GtkWidget>::adopt((*menu)->make_view(false, nullptr, **window))};
    GtkWidget* widget = shown->widget.get();
    gtk_menu_attach_to_widget(GTK_MENU(widget), toplevel, nullptr);
    // Freed once the menu has closed, after GTK is done with the activation that closed it.
    g_signal_connect(widget, "deactivate", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         g_idle_add(
                             [](gpointer popup) -> gboolean {
                                 auto* p = static_cast<Popup*>(popup);
                                 // The widget is destroyed while the Popup still holds its
                                 // reference; the delete then drops that reference and the one to
                                 // the menu.
                                 gtk_widget_destroy(p->widget.get());
                                 delete p;
                                 // The idle callback must run only once, since its data has just
                                 // been deleted.
                                 return G_SOURCE_REMOVE;
                             },
                             data);
                     }),
                     shown);
    if (at_point) {
        // Positions are physical pixels in the window's client area.
        const double scale = gtk_widget_get_scale_factor(toplevel);
        // GTK takes logical pixels, so at scale 2 a physical x of 301 becomes 150.5 and is cut to
        // 150. With north-west gravity on both sides, the menu's top left corner lands on that
        // point.
        GdkRectangle rect{static_cast<int>(x / scale), static_cast<int>(y / scale), 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(widget), gdk, &rect, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(widget), nullptr);
    }
    return json(nullptr);
}

// The application's usual menu: the application, editing, view and window submenus.
Reply create_default(CoreCall& call) {
    const std::string name = call.app.context().product_name;
    auto predefined = [](const char* item) {
        return json{{"kind", "predefined"}, {"predefined", item}};
    };
    // The tree is written just as a page would describe it and goes through the same build_node,
    // so the names used here must be known to predefined_item_of or the command fails.
    const json tree = {
        {"kind", "menu"},
        {"items",
         json::array({
             {{"kind", "submenu"},
              {"text", name},
              {"items",
               json::array({predefined("about"), predefined("separator"), predefined("quit")})}},
             {{"kind", "submenu"},
              {"text", "Edit"},
              {"items", json::array({predefined("undo"), predefined("redo"),
                                     predefined("separator"), predefined("cut"), predefined("copy"),
                                     predefined("paste"), predefined("select_all")})}},
             {{"kind", "submenu"},
              {"text", "View"},
              {"items", json::array({predefined("fullscreen")})}},
             {{"kind", "submenu"},
              {"text", "Window"},
              {"items", json::array({predefined("minimize"), predefined("maximize"),
                                     predefined("separator"), predefined("close_window")})}},
         })},
    };
    auto node = build_node(call, tree, "", 0);
    if (!node) {
        return std::unexpected(node.error());
    }
    return json{{"rid", rid_of(call, *node)}, {"id", (*node)->id()}};
}

// Stricter than container_arg: a submenu is refused, so only a root can become a window's or the
// application's menu.
Arg<std::shared_ptr<MenuNode>> root_menu_arg(CoreCall& call) {
    auto menu = node_arg(call);
    if (menu && (*menu)->kind() != MenuKind::Menu) {
        return std::unexpected("resource id " + std::to_string((*menu)->rid) + " is not a menu");
    }
    return menu;
}

// Shows the menu as the menu bar of every window that has none of its own; answers null.
Reply set_as_app_menu(CoreCall& call) {
    auto menu = root_menu_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    MenuBars& bars = bars_of(call.app);
    // The calling window is hooked here whether or not the loop below shows a bar in it, because
    // app_menu_owner has to be cleared when that window is destroyed.
    hook_window(call.app, call.window, bars);
    bars.app_menu = *menu;
    bars.app_menu_owner = &call.window;
    for (const auto& window : call.app.windows()) {
        if (window->closed()) {
            continue;
        }
        const auto it = bars.bars.find(window.get());
        // Covers windows with no bar and those showing an earlier application menu, which is
        // replaced. A bar set by set_as_window_menu stays.
        if (it == bars.bars.end() || it->second.from_app_menu) {
            show_bar(call.app, *window, *menu, true, bars);
        }
    }
    return json(nullptr);
}

Reply set_as_window_menu(CoreCall& call) {
    auto menu = root_menu_arg(call);
    if (!menu) {
        return std::unexpected(menu.error());
    }
    auto window = target_window(call);
    if (!window) {
        return std::unexpected(window.error());
    }
    // A window argument is resolved, but is accepted only if it names the caller, so a page cannot
    // change the menu bar of another window through this command.
    if (window->get() != &call.window) {
        return std::unexpected("command " + call.request.command +
                               " acts only on the calling window");
    }
    // Replaces any bar the window shows, including the application's. The false marks it as the
    // window's own, so later application menus pass it by.
    show_bar(call.app, call.window, *menu, false, bars_of(call.app));
    return json(nullptr);
}

// Stands in the table for commands that have no effect here, so that a page gets a clear error
// naming the command it called.
Reply not_on_linux(CoreCall& call) {
    return std::unexpected("command " + call.request.command + " is not supported on Linux");
}

Reply item_text(CoreCall& call) {
    auto node = node_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    return json((*node)->text());
}

Reply set_text(CoreCall& call) {
    auto node = node_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    auto value = text_arg(call, "text");
    if (!value) {
        return std::unexpected(value.error());
    }
    (*node)->set_text(std::move(*value));
    return json(nullptr);
}

// Unlike flag, the value is required: null or a missing key is an error, and so are 0, 1 or
// "true", as only a JSON boolean passes.
Arg<bool> bool_arg(CoreCall& call, const char* key) {
    const json value = value_arg(call, key);
    if (value.is_null()) {
        return std::unexpected("command " + call.request.command + " missing required key " + key);
    }
    if (!value.is_boolean()) {
        return std::unexpected(invalid(call, key, "a boolean"));
    }
    return value.get<bool>();
}

Reply is_enabled(CoreCall& call) {
    auto node = node_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    return json((*node)->enabled());
}

Reply set_enabled(CoreCall& call) {
    auto node = node_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    auto enabled = bool_arg(call, "enabled");
    if (!enabled) {
        return std::unexpected(enabled.error());
    }
    (*node)->set_enabled(*enabled);
    return json(nullptr);
}

Reply set_accelerator(CoreCall& call) {
    auto node = node_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    // Null is not refused here: it becomes an empty optional, which gives the node no accelerator.
    auto accelerator = accelerator_of(call, value_arg(call, "accelerator"), "accelerator");
    if (!accelerator) {
        return std::unexpected(accelerator.error());
    }
    (*node)->set_accelerator(std::move(*accelerator));
    return json(nullptr);
}

// Guards both is_checked and set_checked, so a checked state is neither read from nor written to
// other kinds of item through these commands.
Arg<std::shared_ptr<MenuNode>> check_arg(CoreCall& call) {
    auto node = node_arg(call);
    if (node && (*node)->kind() != MenuKind::Check) {
        return std::unexpected("resource id " + std::to_string((*node)->rid) +
                               " is not a check item");
    }
    return node;
}

Reply is_checked(CoreCall& call) {
    auto node = check_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    return json((*node)->checked());
}

Reply set_checked(CoreCall& call) {
    auto node = check_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    auto checked = bool_arg(call, "checked");
    if (!checked) {
        return std::unexpected(checked.error());
    }
    (*node)->set_checked(*checked);
    return json(nullptr);
}

Reply set_icon(CoreCall& call) {
    auto node = node_arg(call);
    if (!node) {
        return std::unexpected(node.error());
    }
    // The kind is checked before the icon is looked up, so a wrong item is reported even when the
    // icon id is bad as well.
    if ((*node)->kind() != MenuKind::Icon) {
        return std::unexpected("resource id " + std::to_string((*node)->rid) +
                               " is not an icon item");
    }
    // A null icon passes and hands the node an empty image pointer, which is how a page takes an
    // icon away.
    auto icon = icon_of(call, value_arg(call, "icon"), "icon");
    if (!icon) {
        return std::unexpected(icon.error());
    }
    (*node)->set_icon(std::move(*icon));
    return json(nullptr);
}

// The names a page calls, each with its handler. The two commands that share not_on_linux are
// listed so that they answer with its message.
constexpr CoreHandlerEntry kHandlers[] = {
    {"new", make_new},
    {"append", append},
    {"prepend", prepend},
    {"insert", insert},
    {"remove", remove},
    {"remove_at", remove_at},
    {"items", items},
    {"get", get},
    {"popup", popup},
    {"create_default", create_default},
    {"set_as_app_menu", set_as_app_menu},
    {"set_as_window_menu", set_as_window_menu},
    {"set_as_windows_menu", not_on_linux},
    {"set_as_help_menu", not_on_linux},
    {"text", item_text},
    {"set_text", set_text},
    {"is_enabled", is_enabled},
    {"set_enabled", set_enabled},
    {"set_accelerator", set_accelerator},
    {"is_checked", is_checked},
    {"set_checked", set_checked},
    {"set_icon", set_icon},
};

}  // namespace

// The same check as container_arg, for callers that already have the id instead of reading it from
// the call's arguments. Submenus are accepted as well as menus.
Arg<std::shared_ptr<MenuNode>> menu_resource(CoreCall& call, std::uint64_t rid) {
    auto node = node_of(call, rid);
    if (node && !(*node)->is_container()) {
        return std::unexpected("resource id " + std::to_string(rid) + " is not a menu");
    }
    return node;
}

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const CoreHandlerEntry> menu_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
