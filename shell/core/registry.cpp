/*
 * Finds and runs the function behind a core command that a page names. A command runs only when
 * two tables agree on it: the handler lists of the groups here and the default set of the grant
 * table. Their overlap is built once into a map, which run_core_command searches before it calls
 * the handler and answers the page. Handlers without a matching command are left out of that map
 * silently, so two check functions compare the tables, one from each side, and return the
 * mismatches as text.
 */
#include <glib.h>

#include <map>

#include "shell/acl/core_commands.h"
#include "shell/bridge.h"
#include "shell/core/core.h"

namespace kelvo::shell::core {

namespace {

struct GroupHandlers {
    std::string_view group;
    std::span<const CoreHandlerEntry> (*handlers)();
};

// A group that is not listed here gets an empty span from handlers_of, so its commands never enter
// the map and are answered as not found.
constexpr GroupHandlers kGroupHandlers[] = {
    {"app", app_handlers},
    {"event", event_handlers},
    {"path", path_handlers},
    {"window", window_handlers},
    {"webview", webview_handlers},
    {"image", image_handlers},
    {"resources", resources_handlers},
    {"menu", menu_handlers},
    {"tray", tray_handlers},
};

std::span<const CoreHandlerEntry> handlers_of(std::string_view group) {
    for (const GroupHandlers& entry : kGroupHandlers) {
        if (entry.group == group) {
            return entry.handlers();
        }
    }
    return {};
}

const acl::CoreCommand* command_of(const acl::CoreCommandGroup& group, std::string_view name) {
    for (const acl::CoreCommand& command : group.commands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

using HandlerMap = std::map<std::string, CoreHandler, std::less<>>;

// Keyed by the grant table's own names: a handler is entered only under a default-set command
// of its group.
const HandlerMap& handler_map() {
    // Built on the first lookup and kept for the run; a change to either table after that has no
    // effect on dispatch.
    static const HandlerMap map = [] {
        HandlerMap out;
        for (const acl::CoreCommandGroup& group : acl::core_command_groups()) {
            for (const CoreHandlerEntry& entry : handlers_of(group.name)) {
                const acl::CoreCommand* command = command_of(group, entry.command);
                if (command != nullptr && command->in_default_set) {
                    // emplace keeps the first entry for a name, so a second handler for the same
                    // command is ignored.
                    out.emplace(acl::core_command_name(group.name, command->name), entry.handler);
                }
            }
        }
        return out;
    }();
    return map;
}

}  // namespace

// Null stands both for a name that is not in the map and for an entry whose function is null;
// callers treat the two alike.
CoreHandler find_core_handler(std::string_view command) {
    const HandlerMap& map = handler_map();
    const auto it = map.find(command);
    return it == map.end() ? nullptr : it->second;
}

// Each handler gives at most one line, for the first test it fails: a null function outside the
// default set is reported only as outside the set.
std::vector<std::string> core_handler_problems() {
    std::vector<std::string> problems;
    for (const GroupHandlers& entry : kGroupHandlers) {
        // Stays null when the grant table lacks the group; every handler of the group is then
        // reported as no such command.
        const acl::CoreCommandGroup* group = nullptr;
        for (const acl::CoreCommandGroup& g : acl::core_command_groups()) {
            if (g.name == entry.group) {
                group = &g;
            }
        }
        for (const CoreHandlerEntry& handler : entry.handlers()) {
            std::string name = acl::core_command_name(entry.group, handler.command);
            const acl::CoreCommand* command =
                group != nullptr ? command_of(*group, handler.command) : nullptr;
            if (command == nullptr) {
                problems.push_back(name + ": no such command");
            } else if (!command->in_default_set) {
                problems.push_back(name + ": not in the group's default set");
            } else if (handler.handler == nullptr) {
                problems.push_back(name + ": no handler function");
            }
        }
    }
    return problems;
}

std::vector<std::string> core_commands_without_handler() {
    std::vector<std::string> missing;
    for (const acl::CoreCommandGroup& group : acl::core_command_groups()) {
        for (const acl::CoreCommand& command : group.commands) {
            std::string name = acl::core_command_name(group.name, command.name);
            // Asks the same lookup as dispatch, so a default-set command whose entry holds a null
            // function counts as missing here too.
            if (command.in_default_set && find_core_handler(name) == nullptr) {
                missing.push_back(std::move(name));
            }
        }
    }
    return missing;
}

void run_core_command(App& app, Window& window, const PageRequest& request) {
    CoreHandler handler = find_core_handler(request.command);
    if (handler == nullptr) {
        answer_page_request(request, std::unexpected(not_found_text(request.command)));
        return;
    }
    Reply reply;
    // The handler gets this object by reference and its deferred flag is read only after the
    // handler ends; when it is set, the returned reply is discarded.
    CoreCall call{app, window, request};
    try {
        reply = handler(call);
    } catch (const std::exception& e) {
        g_critical("kelvo: core command %s failed: %s", request.command.c_str(), e.what());
        reply = std::unexpected("command " + request.command + " failed: " + e.what());
    } catch (...) {
        g_critical("kelvo: core command %s failed", request.command.c_str());
        reply = std::unexpected("command " + request.command + " failed");
    }
    // A deferred call is answered by the work it handed on, or rejected when that work drops it.
    if (!call.deferred) {
        answer_page_request(request, std::move(reply));
    }
}

}  // namespace kelvo::shell::core
