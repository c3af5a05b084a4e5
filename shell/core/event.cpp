/*
 * Serves the commands with which pages listen for events and send them, and keeps the listener ids
 * of each window apart. The ids live in one PageListenerIds object in the application's managed
 * state, reached through ids_of. add_page_listener and remove_page_listener read the event and the
 * id, then update the window's ids together with its page_listeners(). Sending takes another path:
 * `emit` hands the event to the application, while `emit_to` delivers it to one window found by
 * label.
 */
#include <map>

#include "shell/app.h"
#include "shell/bridge.h"
#include "shell/core/args.h"
#include "shell/core/event.h"
#include "shell/core/listener_ids.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

// The key is the window's address, so an entry must be gone before a later window can reuse that
// address; the handler set in ids_of sees to it.
struct PageListenerIds {
    std::map<const Window*, ListenerIds> by_window;
};

ListenerIds& ids_of(App& app, Window& window) {
    app.manage<PageListenerIds>();
    PageListenerIds& all = *app.state<PageListenerIds>();
    // `added` is true just for a window without an entry, so the cleanup handler is attached once
    // and not again with each listener. It refers to the managed object, which must therefore
    // outlive the window's events.
    auto [it, added] = all.by_window.try_emplace(&window);
    if (added) {
        window.on_window_event([&all](Window& w, WindowEvent event) {
            if (event == WindowEvent::Destroyed) {
                all.by_window.erase(&w);
            }
        });
    }
    return it->second;
}

Reply listen(CoreCall& call) {
    return add_page_listener(call, "handler");
}

// When both keys are present, `handler` wins.
Reply unlisten(CoreCall& call) {
    // The shell's page script names the listener `eventId`; `handler` reads like listen's.
    const char* key = value_arg(call, "handler").is_null() ? "eventId" : "handler";
    return remove_page_listener(call, key);
}

Reply emit(CoreCall& call) {
    auto event = text_arg(call, "event");
    if (!event) {
        return std::unexpected(event.error());
    }
    call.app.emit(*event, value_arg(call, "payload"));
    return json(nullptr);
}

// The target is required: unlike target_window, this does not fall back to the calling window. A
// missing payload is delivered as null.
Reply emit_to(CoreCall& call) {
    auto event = text_arg(call, "event");
    if (!event) {
        return std::unexpected(event.error());
    }
    auto target = text_arg(call, "target");
    if (!target) {
        return std::unexpected(target.error());
    }
    auto window = call.app.get_window(*target);
    if (!window || window->closed()) {
        return std::unexpected("window `" + *target + "` not found");
    }
    deliver_event(*window, *event, value_arg(call, "payload"));
    return json(nullptr);
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit},
    {"emit_to", emit_to},
};

}  // namespace

Reply add_page_listener(CoreCall& call, std::string_view id_key) {
    auto event = text_arg(call, "event");
    if (!event) {
        return std::unexpected(event.error());
    }
    // 2^53 is the point up to which a JavaScript number holds every whole number exactly. Removal
    // uses the same bound, so an id accepted here is accepted there too.
    auto id = count_arg(call, id_key, std::uint64_t{1} << 53);
    if (!id) {
        return std::unexpected(id.error());
    }
    ids_of(call.app, call.window).listen(call.window.page_listeners(), *event, *id);
    return json(*id);
}

Reply remove_page_listener(CoreCall& call, std::string_view id_key) {
    auto event = text_arg(call, "event");
    if (!event) {
        return std::unexpected(event.error());
    }
    auto id = count_arg(call, id_key, std::uint64_t{1} << 53);
    if (!id) {
        return std::unexpected(id.error());
    }
    // Removing a listener that is gone already is not an error: the page's wish holds.
    ids_of(call.app, call.window).unlisten(call.window.page_listeners(), *event, *id);
    return json(nullptr);
}

std::span<const CoreHandlerEntry> event_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
