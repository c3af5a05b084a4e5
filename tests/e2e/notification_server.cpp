#include "tests/e2e/notification_server.h"

#include <gio/gio.h>

namespace kelvo::e2e {
namespace {

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)XML";

constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kName = "org.freedesktop.Notifications";

}  // namespace

// The worker thread holds a raw pointer to the server, which stays valid because the object lives
// on the heap and its destructor joins the thread. Returns null if the name is not acquired.
std::unique_ptr<NotificationServer> NotificationServer::start() {
    std::unique_ptr<NotificationServer> server(new NotificationServer);
    server->m_context = g_main_context_new();
    server->m_loop = g_main_loop_new(server->m_context, FALSE);
    server->m_thread = std::thread([s = server.get()] { s->run(); });
    std::unique_lock lock(server->m_mutex);
    // m_owned has three states: empty while undecided, true once the name is held, false on
    // failure or loss. A timeout leaves it empty, and value_or(false) below treats that like a
    // refusal.
    server->m_changed.wait_for(lock, std::chrono::seconds(10),
                               [&] { return server->m_owned.has_value(); });
    if (!server->m_owned.value_or(false)) {
        // Destroying the server joins a thread whose callbacks take this mutex, so it must be free
        // by then.
        lock.unlock();
        return nullptr;
    }
    return server;
}

NotificationServer::~NotificationServer() {
    if (m_loop != nullptr) {
        // The quit is queued as a source rather than called directly: a quit issued before
        // g_main_loop_run begins would be lost, while a queued one waits until the loop iterates.
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_loop != nullptr) {
        g_main_loop_unref(m_loop);
    }
    if (m_context != nullptr) {
        g_main_context_unref(m_context);
    }
}

void NotificationServer::run() {
    // GDBus delivers method calls and name callbacks to the context that is thread-default at
    // registration, so this must come before the calls below.
    g_main_context_push_thread_default(m_context);
    auto fail = [this] {
        std::lock_guard lock(m_mutex);
        m_owned = false;
        m_changed.notify_all();
    };
    GError* error = nullptr;
    m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (m_bus == nullptr) {
        g_clear_error(&error);
        fail();
        g_main_context_pop_thread_default(m_context);
        return;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // One static table serves all instances because its lambdas capture nothing; the instance
    // arrives through the data pointer.
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
            auto* self = static_cast<NotificationServer*>(data);
            if (g_strcmp0(method, "Notify") == 0) {
                const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
                guint32 replaces = 0;
                GVariantIter* actions = nullptr;
                GVariant* hints = nullptr;
                gint32 timeout = 0;
                // The &s strings are borrowed from parameters and must not be freed, whereas the
                // iterator and the hints value are owned here and released below.
                g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary,
                              &body, &actions, &hints, &timeout);
                SeenNotification seen{0, app, summary, body, {}};
                const gchar* action = nullptr;
                // The array is stored flat, so an incoming ["open", "Open"] gives two entries.
                while (g_variant_iter_next(actions, "&s", &action)) {
                    seen.actions.emplace_back(action);
                }
                g_variant_iter_free(actions);
                g_variant_unref(hints);
                {
                    std::lock_guard lock(self->m_mutex);
                    // Every call takes a fresh id, even one that names an earlier notification to
                    // replace: with m_next_id at 4, the next gets 5 and its own entry. It is
                    // recorded before the reply goes out, so a waiter may see it before the sender
                    // learns its id.
                    seen.id = ++self->m_next_id;
                    self->m_seen.push_back(seen);
                    self->m_changed.notify_all();
                }
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", seen.id));
            } else if (g_strcmp0(method, "GetCapabilities") == 0) {
                // The ^as format finds the end of the array by its null terminator.
                const gchar* caps[] = {"actions", "body", nullptr};
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
            } else if (g_strcmp0(method, "GetServerInformation") == 0) {
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(ssss)", "test", "kelvo", "1", "1.2"));
            } else {
                // GDBus rejects methods missing from the introspection data, so only
                // CloseNotification lands here. It gets an empty reply and m_seen keeps its entry.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            }
        },
        nullptr,
        nullptr,
        {}};
    // The object is exported before the name is requested, so a client that sees the name appear
    // can already call it.
    g_dbus_connection_register_object(m_bus, kPath, info->interfaces[0], &vtable, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(info);
    // Without queueing, a name already held by another daemon triggers the second callback
    // promptly, and start() fails at once instead of waiting out its ten seconds.
    g_bus_own_name_on_connection(
        m_bus, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<NotificationServer*>(data);
            std::lock_guard lock(self->m_mutex);
            self->m_owned = true;
            self->m_changed.notify_all();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* self = static_cast<NotificationServer*>(data);
            std::lock_guard lock(self->m_mutex);
            self->m_owned = false;
            self->m_changed.notify_all();
        },
        this, nullptr);
    g_main_loop_run(m_loop);
    g_object_unref(m_bus);
    m_bus = nullptr;
    g_main_context_pop_thread_default(m_context);
}

// Returns a copy of the whole list, which may be shorter than count after a timeout. Entries
// accumulate: after two notifications, waiting for one more needs a count of 3.
std::vector<SeenNotification> NotificationServer::wait_for(size_t count,
                                                           std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_seen.size() >= count; });
    return m_seen;
}

// Called from a test thread, this only queues the signal and returns before it is sent. The id is
// not checked against the recorded notifications.
void NotificationServer::invoke_action(unsigned id, const std::string& action) {
    struct Job {
        NotificationServer* self;
        unsigned id;
        std::string action;
    };
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<Job*>(data);
            // A null destination broadcasts the signal to all subscribers.
            g_dbus_connection_emit_signal(job->self->m_bus, nullptr, kPath, kName, "ActionInvoked",
                                          g_variant_new("(us)", job->id, job->action.c_str()),
                                          nullptr);
            // Emitting only queues the message on the connection; the flush blocks until it has
            // been written out.
            g_dbus_connection_flush_sync(job->self->m_bus, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        },
        new Job{this, id, action}, [](gpointer data) { delete static_cast<Job*>(data); });
}

}  // namespace kelvo::e2e
