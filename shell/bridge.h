#pragma once

// The page bridge: the shell's global page script, the script message handler through which a
// page's calls arrive, the grant check, and event delivery to pages. The core commands themselves
// live in shell/core/.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace kelvo::shell {

class App;
class Window;

// Name of the script message channel between pages and the shell.
inline constexpr const char* kIpcChannel = "kelvoIpc";

// The shell's global page script with the channel name and this run's invoke key written in.
std::string global_page_script(std::string_view invoke_key);

// The refusal text for a command that the grant check does not allow.
std::string not_allowed_text(std::string_view command);
// The text for a granted command that no handler takes.
std::string not_found_text(std::string_view command);

// Adds the shell's global page script (when the context turns it on, and only for the pages
// that the context's page-script reach names for the window), the window's init script (for
// every page) and the message handler to a new web view's content manager. Event-loop thread
// only.
void install_bridge(App& app, Window& window, WebKitUserContentManager* content,
                    const std::optional<std::string>& init_script);

// Delivers an event to the listeners of one window's page. Event-loop thread only.
void deliver_event(Window& window, const std::string& event, const nlohmann::json& payload);
// The same for a payload given as JSON text, passed to the page as written.
void deliver_event_json(Window& window, const std::string& event, const std::string& payload_json);

}  // namespace kelvo::shell
