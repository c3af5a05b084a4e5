/*
 * Keeps one resource table for the application and ties its entries to the life of their windows,
 * whose addresses serve as owner keys.
 */
#include "shell/core/resources.h"

#include <set>

#include "shell/app.h"
#include "shell/core/args.h"

namespace kelvo::shell::core {

namespace {

struct SharedResources {
    ResourceTable table;
    // Windows whose destruction already frees their resources.
    std::set<const Window*> hooked;
};

Reply close_resource(CoreCall& call) {
    auto rid = rid_arg(call);
    if (!rid) {
        return std::unexpected(rid.error());
    }
    // Another window's id gives the same "not found" as an unknown or already closed one.
    if (!resources_of(call.app, call.window).close(&call.window, *rid)) {
        return std::unexpected("resource id " + std::to_string(*rid) + " not found");
    }
    return nlohmann::json(nullptr);
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"close", close_resource},
};

}  // namespace

ResourceTable& resources_of(App& app, Window& owner) {
    app.manage<SharedResources>();
    SharedResources& shared = *app.state<SharedResources>();
    // insert reports true only for a window not yet in the set, so repeated calls add one listener
    // per window.
    if (shared.hooked.insert(&owner).second) {
        owner.on_window_event([&shared](Window& window, WindowEvent event) {
            if (event == WindowEvent::Destroyed) {
                shared.table.drop_owner(&window);
                // A later window may get the same address; left in the set, it would go without a
                // hook.
                shared.hooked.erase(&window);
            }
        });
    }
    return shared.table;
}

std::span<const CoreHandlerEntry> resources_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
