#pragma once

// Menus that pages build, and the GTK widgets that show them.
//
// A page's menu is a tree of `MenuNode`s: a menu (the root), submenus, and the items inside
// them. The tree is the truth; each place that shows it (a window's menu bar, a popup, a tray
// icon's menu) is a view, a GtkMenuShell built from the tree, that follows every change made to
// the tree afterwards. So one menu can show in a menu bar and a tray icon at once, and a change
// of an item's text or state shows everywhere.
//
// A node belongs to the web view that made it: activating an item sends "core://menu-activated"
// to that web view's page only. A node is held by the resource table while the page keeps its id,
// by its parent while it is in a menu, and by the views that show it; it is freed when none holds
// it. Event-loop thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/accelerator.h"
#include "shell/core/image.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace kelvo::shell {
class App;
class Window;
}  // namespace kelvo::shell

namespace kelvo::shell::core {

inline constexpr std::string_view kMenuActivatedEvent = "core://menu-activated";

enum class MenuKind { Menu, Submenu, Normal, Check, Icon, Predefined };

enum class PredefinedItem {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    CloseWindow,
    Quit,
    About,
};

// The page's names: "menu", "submenu", "normal", "check", "icon", "predefined".
std::optional<MenuKind> menu_kind_of(std::string_view name);
std::string_view menu_kind_name(MenuKind kind);
// The page's names: "separator", "copy", "cut", "paste", "select_all", "undo", "redo",
// "minimize", "maximize", "fullscreen", "close_window", "quit", "about".
std::optional<PredefinedItem> predefined_item_of(std::string_view name);
// The comma-separated list of the names above, for error texts.
std::string predefined_item_names();
// The text a predefined item shows when the page gives none.
std::string_view predefined_item_text(PredefinedItem item);

class MenuNode {
public:
    MenuNode(App& app, Window& owner, MenuKind kind, std::string id);
    ~MenuNode();
    MenuNode(const MenuNode&) = delete;
    MenuNode& operator=(const MenuNode&) = delete;

    MenuKind kind() const { return m_kind; }
    const std::string& id() const { return m_id; }
    bool is_container() const { return m_kind == MenuKind::Menu || m_kind == MenuKind::Submenu; }
    // The id under which the owner's page knows this node; 0 when it was never given one.
    std::uint64_t rid = 0;

    const std::string& text() const { return m_text; }
    void set_text(std::string text);
    bool enabled() const { return m_enabled; }
    void set_enabled(bool enabled);
    bool checked() const { return m_checked; }
    void set_checked(bool checked);
    const std::optional<Accelerator>& accelerator() const { return m_accelerator; }
    void set_accelerator(std::optional<Accelerator> accelerator);
    void set_icon(std::shared_ptr<Image> icon);
    PredefinedItem predefined() const { return m_predefined; }
    void set_predefined(PredefinedItem item) { m_predefined = item; }

    // Containers only.
    const std::vector<std::shared_ptr<MenuNode>>& children() const { return m_children; }
    MenuNode* parent() const { return m_parent; }
    // Puts `child` (which is in no menu, and is not this node or one of its ancestors) at
    // `position` (at most the number of children); every view shows it at once.
    void insert(std::size_t position, std::shared_ptr<MenuNode> child);
    // Takes the child at `position` out of the menu and every view; answers it.
    std::shared_ptr<MenuNode> remove_at(std::size_t position);
    // The first node of the subtree below this one (this one excluded) with the page's `id`.
    std::shared_ptr<MenuNode> find(std::string_view id) const;
    // Whether `node` is this node or one of its ancestors.
    bool is_self_or_ancestor(const MenuNode* node) const;

    // A new view of a menu: a GtkMenuBar (`bar`) or a GtkMenu, of which the caller holds the one
    // reference. With `accelerators`, the items' accelerators work while the group is attached
    // to a window; without, they are only shown. Predefined items act on `window`.
    GtkWidget* make_view(bool bar, GtkAccelGroup* accelerators, Window& window);

private:
    struct View {
        GtkWidget* item;   // the menu item; null for the root of a view
        GtkWidget* shell;  // a container's menu shell; null for a leaf
        GtkWidget* label;  // the item's text label; null for a separator and a root
        GtkAccelGroup* accelerators;
        std::weak_ptr<Window> window;
    };

    GtkWidget* build_item(GtkAccelGroup* accelerators, const std::weak_ptr<Window>& window);
    void build_children(const View& view);
    void bind_accelerator(const View& view, const std::optional<Accelerator>& accelerator,
                          bool add);
    void activated(GtkWidget* item);
    void run_predefined(Window& window);
    void view_destroyed(GtkWidget* widget);

    App& m_app;
    std::weak_ptr<Window> m_owner;
    MenuKind m_kind;
    std::string m_id;
    std::string m_text;
    bool m_enabled = true;
    bool m_checked = false;
    std::optional<Accelerator> m_accelerator;
    std::shared_ptr<Image> m_icon;
    PredefinedItem m_predefined = PredefinedItem::Separator;
    std::vector<std::shared_ptr<MenuNode>> m_children;
    MenuNode* m_parent = nullptr;
    std::vector<View> m_views;
    // Set while the node brings its own views in line, so their signals are not the user's.
    bool m_syncing = false;

    friend void on_menu_item_activate(GtkWidget*, void*);
    friend void on_menu_widget_destroy(GtkWidget*, void*);
};

}  // namespace kelvo::shell::core
