#pragma once

// A StatusNotifierWatcher of the tests' own on the session bus, the service that desktop trays
// run and that tray icons register with, and readers of what a registered item shows over the
// bus.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;

namespace kelvo::e2e {

struct RegisteredItem {
    std::string bus_name;  // the unique name of the connection that registered it
    std::string path;      // the item's object path
};

class StatusNotifierWatcher {
public:
    // Owns "org.kde.StatusNotifierWatcher" on the session bus; null when the name cannot be had.
    static std::unique_ptr<StatusNotifierWatcher> start();
    ~StatusNotifierWatcher();

    std::vector<RegisteredItem> items();

private:
    StatusNotifierWatcher() = default;
    void serve();

    std::thread m_thread;
    GMainLoop* m_loop = nullptr;
    std::mutex m_mutex;
    std::vector<RegisteredItem> m_items;
    bool m_ready = false;
    bool m_owned = false;

    friend struct WatcherCallbacks;
};

// A property of an item's org.kde.StatusNotifierItem interface, printed as GVariant text for
// anything but a string or object path; nothing when the bus answers an error.
std::optional<std::string> item_property(const RegisteredItem& item, const std::string& name);

// The labels of a dbusmenu's items, depth-first, each prefixed by two spaces a level; nothing
// when the bus answers an error.
std::optional<std::vector<std::string>> menu_labels(const std::string& bus_name,
                                                    const std::string& menu_path);

// The dbusmenu id of the first item labelled `label`, or nothing.
std::optional<int> menu_item_id(const std::string& bus_name, const std::string& menu_path,
                                const std::string& label);

// Calls a method of the item's interface with arguments in GVariant text ("(3, 'vertical')");
// answers whether the call succeeded.
bool call_item(const RegisteredItem& item, const std::string& interface, const std::string& path,
               const std::string& method, const std::string& arguments);

}  // namespace kelvo::e2e
