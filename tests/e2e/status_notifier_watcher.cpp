/*
 * Plays the session bus's tray watcher for the tests and lets them query and drive the tray items
 * that register with it. A thread started by start() owns the watcher name and runs a GLib main
 * loop, whose callbacks append to a list that items() copies out; one mutex guards that list and
 * the startup result. The free functions below work from the calling thread: they take a
 * registered item, or a bus name and menu path, and make blocking D-Bus calls to the program that
 * owns it.
 */
#include "tests/e2e/status_notifier_watcher.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>

namespace kelvo::e2e {

namespace {

// GDBus checks incoming calls against this description before the callbacks run, so they can rely
// on the argument types and on the property names listed here. serve() registers the first
// interface, so that one must stay first.
constexpr const char* kWatcherXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// Shared by all watchers, so a waiter must test its own watcher's m_ready and not rely on being
// woken.
std::condition_variable g_changed;

// GLib hands out one shared connection for the process with a new reference each time, so each
// caller must release its own. The result is null when the bus cannot be reached.
GDBusConnection* session_bus() {
    return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

// Blocks for up to five seconds. Errors are not reported in detail: no bus, an error reply and a
// timeout all give null. The caller must unref a reply that is not null.
GVariant* call(const std::string& bus_name, const std::string& path, const char* interface,
               const char* method, GVariant* arguments) {
    GDBusConnection* bus = session_bus();
    if (bus == nullptr) {
        return nullptr;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, bus_name.c_str(), path.c_str(), interface,
                                                  method, arguments, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    g_object_unref(bus);
    return reply;
}

// Walks a menu layout depth first, so a submenu's entries follow their parent. The root, at depth
// 0, is the menu itself and gets no line. Each level below the first is indented by two spaces:
// depth 1 has none, depth 3 has four.
void collect_labels(GVariant* layout, int depth, std::vector<std::string>& out,
                    std::vector<int>* ids = nullptr) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &id, &properties, &children);
    if (depth > 0) {
        const char* label = nullptr;
        const char* type = nullptr;
        std::string text(static_cast<std::size_t>(depth - 1) * 2, ' ');
        if (g_variant_lookup(properties, "type", "&s", &type) && std::string(type) == "separator") {
            text += "---";
        } else if (g_variant_lookup(properties, "label", "&s", &label)) {
            text += label;
        }
        // An entry with neither a label nor the separator type is added too, as bare indentation.
        // Text and id are pushed together, so the same index in `out` and `ids` means the same
        // entry.
        out.push_back(text);
        if (ids != nullptr) {
            ids->push_back(id);
        }
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    while ((child = g_variant_iter_next_value(&iter)) != nullptr) {
        // The children are an array of variants, so each one must be unwrapped before it has the
        // layout type that the recursive call unpacks.
        GVariant* inner = g_variant_get_variant(child);
        collect_labels(inner, depth + 1, out, ids);
        g_variant_unref(inner);
        g_variant_unref(child);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
}

}  // namespace

// GDBus takes plain function pointers, so the callbacks are static and get the watcher back
// through the user data given at registration. They run on the thread that runs serve()'s loop.
struct WatcherCallbacks {
    static void method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                       const gchar* name, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<StatusNotifierWatcher*>(data);
        const char* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        if (std::string(name) == "RegisterStatusNotifierItem") {
            // The service is an object path on the sender's connection, or a bus name.
            RegisteredItem item{sender, "/StatusNotifierItem"};
            // With "/tray/1" from sender ":1.42" the item becomes ":1.42" plus "/tray/1"; with
            // "org.example.Tray" it becomes that name plus the default path.
            if (service[0] == '/') {
                item.path = service;
            } else {
                item.bus_name = service;
            }
            {
                // The lock covers only the append, so it is not held while the signal is sent. The
                // reply comes later still, so an item whose registration call has returned is
                // already in items().
                std::lock_guard lock(self->m_mutex);
                self->m_items.push_back(item);
            }
            const std::string full = item.bus_name + item.path;
            g_dbus_connection_emit_signal(
                connection, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                "StatusNotifierItemRegistered", g_variant_new("(s)", full.c_str()), nullptr);
        }
        // Both methods end here with an empty reply; registering a host changes nothing, because
        // the watcher always says that one is present.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                              const gchar* name, GError**, gpointer data) {
        auto* self = static_cast<StatusNotifierWatcher*>(data);
        const std::string property = name;
        if (property == "IsStatusNotifierHostRegistered") {
            return g_variant_new_boolean(TRUE);
        }
        if (property == "ProtocolVersion") {
            return g_variant_new_int32(0);
        }
        // Only the item list is left of the declared properties. Each entry joins bus name and
        // path in the same form as the signal's argument, such as ":1.42/StatusNotifierItem".
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        std::lock_guard lock(self->m_mutex);
        for (const auto& item : self->m_items) {
            g_variant_builder_add(&builder, "s", (item.bus_name + item.path).c_str());
        }
        return g_variant_builder_end(&builder);
    }
};

std::unique_ptr<StatusNotifierWatcher> StatusNotifierWatcher::start() {
    std::unique_ptr<StatusNotifierWatcher> watcher(new StatusNotifierWatcher());
    watcher->m_thread = std::thread([w = watcher.get()] { w->serve(); });
    std::unique_lock lock(watcher->m_mutex);
    // Waiting releases the mutex, which serve() needs to publish its result. The predicate also
    // covers a result published before the wait began, when the notification would otherwise be
    // missed.
    g_changed.wait_for(lock, std::chrono::seconds(10), [&] { return watcher->m_ready; });
    // Null means that the name could not be had, for example because another watcher on this bus
    // owns it.
    if (!watcher->m_owned) {
        return nullptr;
    }
    return watcher;
}

void StatusNotifierWatcher::serve() {
    GMainContext* context = g_main_context_new();
    // GDBus delivers an object's calls to the context that is the thread's default at
    // registration, so this must come before the object is registered; otherwise this loop would
    // not dispatch them.
    g_main_context_push_thread_default(context);
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* bus = session_bus();
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        WatcherCallbacks::method, WatcherCallbacks::property, nullptr, {}};
    bool owned = false;
    if (bus != nullptr && info != nullptr) {
        // The object is in place before the name is requested, so a program that reacts to the
        // name's appearance already finds it.
        g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0],
                                          &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply != nullptr) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owned = result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
            g_variant_unref(reply);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // Without ownership the loop never runs and is released below, so the destructor must see
        // null and leave it alone.
        m_loop = owned ? loop : nullptr;
        m_owned = owned;
        m_ready = true;
    }
    g_changed.notify_all();
    if (owned) {
        g_main_loop_run(loop);
    }
    if (info != nullptr) {
        g_dbus_node_info_unref(info);
    }
    if (bus != nullptr) {
        g_object_unref(bus);
    }
    g_main_loop_unref(loop);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    if (m_loop != nullptr) {
        // Quitting may be done from another thread and makes g_main_loop_run() return in serve().
        // The join then keeps the members alive until that thread has finished with them.
        g_main_loop_quit(m_loop);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Returns a copy made under the lock, so the caller can go through it while further items
// register.
std::vector<RegisteredItem> StatusNotifierWatcher::items() {
    std::lock_guard lock(m_mutex);
    return m_items;
}

std::optional<std::string> item_property(const RegisteredItem& item, const std::string& name) {
    GVariant* reply = call(item.bus_name, item.path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()));
    if (reply == nullptr) {
        return std::nullopt;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text;
    // Strings and object paths are returned bare, since printing would put quotes around them.
    // Other types come as GVariant text, so a boolean reads "true".
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        text = g_variant_get_string(value, nullptr);
    } else {
        gchar* printed = g_variant_print(value, FALSE);
        text = printed;
        g_free(printed);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

std::optional<std::vector<std::string>> menu_labels(const std::string& bus_name,
                                                    const std::string& menu_path) {
    const char* none[] = {nullptr};
    // In the menu protocol, parent 0 is the root, depth -1 asks for all levels, and an empty name
    // list asks for all properties.
    GVariant* reply = call(bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii^as)", 0, -1, none));
    if (reply == nullptr) {
        return std::nullopt;
    }
    guint32 revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    std::vector<std::string> labels;
    collect_labels(layout, 0, labels);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return labels;
}

// Looks up the id that the menu's owner gave to an entry. Labels are compared without their
// indentation, so entries of submenus match as well, and the first match in menu order wins. No
// reply and no match both give an empty result.
std::optional<int> menu_item_id(const std::string& bus_name, const std::string& menu_path,
                                const std::string& label) {
    const char* none[] = {nullptr};
    GVariant* reply = call(bus_name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                           g_variant_new("(ii^as)", 0, -1, none));
    if (reply == nullptr) {
        return std::nullopt;
    }
    guint32 revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    std::vector<std::string> labels;
    std::vector<int> ids;
    collect_labels(layout, 0, labels, &ids);
    g_variant_unref(layout);
    g_variant_unref(reply);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        std::string text = labels[i];
        text.erase(0, text.find_first_not_of(' '));
        if (text == label) {
            return ids[i];
        }
    }
    return std::nullopt;
}

// `arguments` is GVariant text for the whole parameter tuple: "(0, 0)" for two integers, "()" for
// none. Text that does not parse gives false before anything is sent. An empty `path` means the
// item's own; another path, such as its menu's, is still called on the item's bus name. True means
// that a reply came, whatever it holds.
bool call_item(const RegisteredItem& item, const std::string& interface, const std::string& path,
               const std::string& method, const std::string& arguments) {
    GVariant* parameters = g_variant_parse(nullptr, arguments.c_str(), nullptr, nullptr, nullptr);
    if (parameters == nullptr) {
        return false;
    }
    GVariant* reply = call(item.bus_name, path.empty() ? item.path : path, interface.c_str(),
                           method.c_str(), parameters);
    if (reply == nullptr) {
        return false;
    }
    g_variant_unref(reply);
    return true;
}

}  // namespace kelvo::e2e
