#pragma once

// Desktop notifications through the session bus's notification service
// (org.freedesktop.Notifications), which every Linux desktop runs. Event-loop thread only.
//
// The bus is reached asynchronously, so showing a notification never waits on the loop; a
// notification asked for before the bus answers is sent once it does. Without a session bus or a
// notification service the notification is dropped with a warning: it is a courtesy, and nothing
// depends on it.

#include <functional>
#include <string>
#include <vector>

namespace kelvo::shell {

struct DesktopNotification {
    std::string summary;
    std::string body;
    // Action keys and their labels. The key "default" is the click on the notification itself.
    std::vector<std::pair<std::string, std::string>> actions;
    // Runs on the event-loop thread with the key of the action the user chose.
    std::function<void(const std::string& action)> on_action;
};

// Shows a notification under the application's name.
void show_desktop_notification(const std::string& app_name, DesktopNotification notification);

}  // namespace kelvo::shell
