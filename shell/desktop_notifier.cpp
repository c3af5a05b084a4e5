/*
 * Sends notifications over D-Bus and routes the user's choices back to the callbacks that came
 * with them. The first request starts the bus connection, and requests made meanwhile wait in a
 * queue that is sent or dropped once the connection attempt ends. The service's reply gives each
 * notification an id, under which its callback is stored; later signals carry that id, so they can
 * find the callback and, on closing, remove it. All of this state sits in one shared object
 * without locks, so everything must run on the event-loop thread.
 */
#include "shell/desktop_notifier.h"

#include <gio/gio.h>

#include <deque>
#include <map>
#include <memory>

#include "shell/glib_ptr.h"

namespace kelvo::shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// A request held until the bus is ready. It owns its strings and callback, since the caller has
// long returned when it is sent.
struct Pending {
    std::string app_name;
    DesktopNotification notification;
};

// One per process, on the event-loop thread; it lives until the process ends.
struct Notifier {
    // Moves from Unasked to Connecting, then to Ready or Missing. Both of those are final: after a
    // failed attempt the bus is not asked for again.
    enum class Bus { Unasked, Connecting, Ready, Missing };
    Bus bus_state = Bus::Unasked;
    GObjectPtr<GDBusConnection> bus;
    std::deque<Pending> waiting;
    // Notifications with actions by the id the service gave them.
    std::map<guint32, std::function<void(const std::string&)>> by_id;
};

// Allocated once and never deleted, so no destructor runs at exit and a late GLib callback still
// finds a live object.
Notifier& notifier() {
    static auto* instance = new Notifier;
    return *instance;
}

void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
               GVariant* parameters, gpointer) {
    // GLib calls this from C code, through which no C++ exception may pass, so everything is
    // caught here.
    try {
        auto& self = notifier();
        guint32 id = 0;
        // The type check comes first because g_variant_get requires the value to match its format
        // string.
        if (g_strcmp0(signal, "ActionInvoked") == 0 &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
            const gchar* action = nullptr;
            g_variant_get(parameters, "(u&s)", &id, &action);
            auto it = self.by_id.find(id);
            if (it != self.by_id.end() && it->second) {
                // Calls a copy, because the handler could cause its own map entry to be erased
                // while it is still running. The entry stays after the call; NotificationClosed
                // removes it.
                auto handler = it->second;
                handler(action);
            }
        } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
            guint32 reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            self.by_id.erase(id);
        }
    } catch (...) {
        g_warning("kelvo: a notification action failed");
    }
}

void send(Pending pending) {
    auto& self = notifier();
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // The service expects one flat list in which keys and labels alternate: key, label, key,
    // label.
    for (const auto& [key, label] : pending.notification.actions) {
        g_variant_builder_add(&actions, "s", key.c_str());
        g_variant_builder_add(&actions, "s", label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The 0 means that no earlier notification is replaced, and the -1 leaves the display time to
    // the service. g_variant_new consumes both builders, and the call takes over the floating
    // result, so nothing needs freeing here.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", pending.app_name.c_str(), 0u, "",
                                         pending.notification.summary.c_str(),
                                         pending.notification.body.c_str(), &actions, &hints, -1);
    // A C callback can carry only a pointer, so the function moves to the heap. The reply callback
    // runs on success and on failure alike and takes ownership at once, which frees it on each
    // path.
    auto* on_action =
        new std::function<void(const std::string&)>(std::move(pending.notification.on_action));
    g_dbus_connection_call(
        self.bus.get(), kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(const std::string&)>> on_action(
                static_cast<std::function<void(const std::string&)>*>(data));
            try {
                GErrorPtr error;
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
                if (reply == nullptr) {
                    g_warning("kelvo: no desktop notification: %s", error.message().c_str());
                    return;
                }
                guint32 id = 0;
                g_variant_get(reply, "(u)", &id);
                g_variant_unref(reply);
                // Notifications without a callback are not recorded, so signals about them find
                // nothing and are ignored.
                if (*on_action) {
                    notifier().by_id[id] = std::move(*on_action);
                }
            } catch (...) {
                g_warning("kelvo: a desktop notification failed");
            }
        },
        on_action);
}

void connected(GObject*, GAsyncResult* result, gpointer) {
    auto& self = notifier();
    GErrorPtr error;
    GDBusConnection* bus = g_bus_get_finish(result, error.out());
    if (bus == nullptr) {
        g_warning("kelvo: no session bus for desktop notifications: %s", error.message().c_str());
        self.bus_state = Notifier::Bus::Missing;
        self.waiting.clear();
        return;
    }
    self.bus = GObjectPtr<GDBusConnection>::adopt(bus);
    self.bus_state = Notifier::Bus::Ready;
    // A null signal name subscribes to all signals of the interface, and on_signal picks out the
    // two it needs. Subscribing before the queue is sent means that no answer to those
    // notifications is missed.
    g_dbus_connection_signal_subscribe(bus, kService, kInterface, nullptr, kPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_signal, nullptr, nullptr);
    // The queue is moved to a local first, so the loop does not walk a container that other code
    // can reach.
    auto waiting = std::move(self.waiting);
    self.waiting.clear();
    for (auto& pending : waiting) {
        send(std::move(pending));
    }
}

}  // namespace

void show_desktop_notification(const std::string& app_name, DesktopNotification notification) {
    auto& self = notifier();
    Pending pending{app_name, std::move(notification)};
    switch (self.bus_state) {
        case Notifier::Bus::Ready:
            send(std::move(pending));
            return;
        case Notifier::Bus::Missing:
            g_warning("kelvo: no session bus; notification \"%s\" not shown",
                      pending.notification.summary.c_str());
            return;
        // The state changes before the bus is asked, so later requests only join the queue. The
        // fall through queues this one too; connected runs later from the event loop and so finds
        // it there.
        case Notifier::Bus::Unasked:
            self.bus_state = Notifier::Bus::Connecting;
            g_bus_get(G_BUS_TYPE_SESSION, nullptr, connected, nullptr);
            [[fallthrough]];
        case Notifier::Bus::Connecting:
            self.waiting.push_back(std::move(pending));
            return;
    }
}

}  // namespace kelvo::shell
