#pragma once

// A desktop notification service of the tests' own on the session bus
// (org.freedesktop.Notifications): it records every notification the program sends and can
// report a click on one of its actions back, as a desktop would.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace kelvo::e2e {

struct SeenNotification {
    unsigned id = 0;
    std::string app_name;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // keys and labels, in turn
};

class NotificationServer {
public:
    // Owns the service's name on the session bus; nothing when there is no bus or the name is
    // taken.
    static std::unique_ptr<NotificationServer> start();
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;

    // Waits until `count` notifications came in; answers all seen so far.
    std::vector<SeenNotification> wait_for(size_t count, std::chrono::milliseconds timeout);
    // Tells the sender that the user chose `action` on notification `id`.
    void invoke_action(unsigned id, const std::string& action);

private:
    NotificationServer() = default;
    void run();

    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_bus = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<bool> m_owned;
    std::vector<SeenNotification> m_seen;
    unsigned m_next_id = 0;
};

}  // namespace kelvo::e2e
