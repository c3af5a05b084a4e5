#pragma once

// The shell's own core commands ("core.<group>.<command>") and what their handlers share.
//
// Each group (app, event, path, window, webview, image, resources) lives in a file of its own and
// publishes one table of handlers keyed by the command's name within the group. The names come
// from the same list as the grant table's (shell/acl/core_commands.cpp): `core_handler_problems`
// reports any handler whose name is not a command of its group's default set, so a handler can
// never exist for a command that no permission grants, nor under a name that drifted apart.
//
// Every handler runs on the event-loop thread, after the grant check, and answers at once, or
// defers its answer to work off the loop (decoding an image).

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_request.h"

namespace kelvo::shell {

class App;
class Window;

namespace core {

// The shell's own version, which pages may ask for beside the application's. It changes when
// the page API of the core commands changes.
inline constexpr std::string_view kShellVersion = "1.1.0";

// One core command call: the application, the window whose web view sent it, and the request.
struct CoreCall {
    App& app;
    Window& window;
    const PageRequest& request;
    bool deferred = false;

    // Takes over the answer, for work that must leave the event-loop thread: the handler's own
    // return value is then ignored, and the resolver answers later from any thread. A resolver
    // dropped without an answer rejects the call, so the page's promise still settles.
    std::shared_ptr<Resolver> defer() {
        deferred = true;
        return request.resolver;
    }
};

using CoreHandler = Reply (*)(CoreCall& call);

struct CoreHandlerEntry {
    std::string_view command;  // the name within the group: "inner_size"
    CoreHandler handler;
};

// The handler tables of the groups.
std::span<const CoreHandlerEntry> app_handlers();
std::span<const CoreHandlerEntry> event_handlers();
std::span<const CoreHandlerEntry> path_handlers();
std::span<const CoreHandlerEntry> window_handlers();
std::span<const CoreHandlerEntry> webview_handlers();
std::span<const CoreHandlerEntry> image_handlers();
std::span<const CoreHandlerEntry> resources_handlers();
std::span<const CoreHandlerEntry> menu_handlers();
std::span<const CoreHandlerEntry> tray_handlers();

// The handler of a full core command name ("core.window.inner_size"), or null.
CoreHandler find_core_handler(std::string_view command);

// Handlers that name no command of their group's default set; empty when the tables agree with
// the grant table's list.
std::vector<std::string> core_handler_problems();

// Full names of the default-set commands that have no handler yet.
std::vector<std::string> core_commands_without_handler();

// Runs a core command that passed the grant check and answers it; a command without a handler
// answers "Command <name> not found". Event-loop thread only. Never throws: a failure inside a
// handler answers the call with its text.
void run_core_command(App& app, Window& window, const PageRequest& request);

}  // namespace core
}  // namespace kelvo::shell
