#include "shell/bridge.h"

#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "shell/acl/core_commands.h"
#include "shell/app.h"
#include "shell/bridge_message.h"
#include "shell/callback_guard.h"
#include "shell/core/core.h"
#include "shell/event_loop.h"
#include "shell/glib_ptr.h"
#include "shell/page_request.h"
#include "shell/window.h"

namespace kelvo::shell {

namespace embedded {
std::span<const std::uint8_t> global_api_script();
}

namespace {

using nlohmann::json;

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string reply_text(const Reply& reply) {
    if (reply) {
        return dump(json{{"ok", true}, {"v", *reply}});
    }
    return dump(json{{"ok", false}, {"e", reply.error()}});
}

// Owns the web view's reply object and its script context until the one answer is sent. It is
// created and released on the event-loop thread.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(GObjectPtr<JSCContext>::add_ref(c)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { webkit_script_message_reply_unref(reply); }
    void send(const std::string& text) {
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
    }
};

// A resolver whose answer reaches the page on the event-loop thread.
std::shared_ptr<Resolver> make_resolver(const std::string& command,
                                        std::shared_ptr<PendingReply> pending) {
    return std::make_shared<Resolver>(command, [pending](const Reply& reply) mutable {
        std::string text = reply_text(reply);
        if (on_event_loop_thread()) {
            pending->send(text);
            pending.reset();
            return;
        }
        post_to_event_loop(
            [pending = std::move(pending), text = std::move(text)] { pending->send(text); });
    });
}

void reject_now(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& error) {
    PendingReply(reply, context).send(reply_text(std::unexpected(error)));
}

struct BridgeData {
    App* app;
    // The content manager may outlive its window for a moment while the web view is torn down.
    std::weak_ptr<Window> window;
};

// The length of a string value, read in the handler's own script context (the page cannot
// reach it), so that a message too long to convert is refused before it is copied.
std::optional<double> string_length(JSCContext* context, JSCValue* value) {
    // The function is made once per script context (messages arrive in the same one) and kept:
    // compiling it anew for every message cost more than the rest of a small call's handling.
    // Only the event-loop thread comes here. Never freed: script values must not outlive the web
    // view's teardown at exit.
    struct Made {
        GObjectPtr<JSCContext> context;
        GObjectPtr<JSCValue> length_of;
    };
    static auto* made = new Made;
    if (!made->length_of || made->context.get() != context) {
        made->length_of = GObjectPtr<JSCValue>::adopt(
            jsc_context_evaluate(context, "(function (s) { return s.length; })", -1));
        made->context = GObjectPtr<JSCContext>::add_ref(context);
    }
    if (!made->length_of || !jsc_value_is_function(made->length_of.get())) {
        made->length_of = GObjectPtr<JSCValue>();
        return std::nullopt;
    }
    auto length = GObjectPtr<JSCValue>::adopt(
        jsc_value_function_call(made->length_of.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    if (!length || !jsc_value_is_number(length.get())) {
        return std::nullopt;
    }
    return jsc_value_to_double(length.get());
}

// Reads and checks one message; nothing when it must be refused as an invalid invoke message.
std::optional<BridgeMessage> read_message(App& app, JSCContext* context, JSCValue* value) {
    if (!jsc_value_is_string(value)) {
        return std::nullopt;
    }
    auto length = string_length(context, value);
    if (!length || *length > static_cast<double>(kMaxBridgeMessageLength)) {
        return std::nullopt;
    }
    GCharPtr raw(jsc_value_to_string(value));
    if (!raw) {
        return std::nullopt;
    }
    auto message = read_bridge_message(raw.get(), app.invoke_key());
    if (!message) {
        return std::nullopt;
    }
    return std::move(*message);
}

void handle_message(App& app, const std::shared_ptr<Window>& window_ref, JSCContext* context,
                    JSCValue* value, WebKitScriptMessageReply* reply, bool& handed_over) {
    if (!window_ref || window_ref->closed()) {
        reject_now(reply, context, kInvalidInvokeMessage);
        return;
    }
    auto message = read_message(app, context, value);
    if (!message) {
        reject_now(reply, context, kInvalidInvokeMessage);
        return;
    }
    const std::string& command = message->command;
    Window& window = *window_ref;

    // The sender is judged by the document that runs in the main frame, never by a load that
    // is still pending: messages and the commit come over one connection in the order the web
    // process sent them, so a message that arrives before the commit was sent by the old
    // document. Before the first commit nothing is granted.
    std::string_view address = window.document_address();
    std::string local_prefix = std::string(App::kLocalOrigin) + "/";
    PageLocation page{address.starts_with(local_prefix), address};
    if (address.empty() || !app.context().check_grant ||
        !app.context().check_grant(command, window.label(), page)) {
        reject_now(reply, context, not_allowed_text(command));
        return;
    }

    PageRequest request;
    request.command = command;
    request.payload = std::move(message->payload);
    request.window = window.shared_from_this();
    request.app = &app;
    auto pending = std::make_shared<PendingReply>(reply, context);
    auto resolver = make_resolver(command, std::move(pending));
    request.resolver = resolver;
    // From here on the resolver answers the page, also when something below throws: dropping
    // the last reference of an unanswered resolver rejects the call.
    handed_over = true;

    if (acl::is_core_command(command)) {
        core::run_core_command(app, window, request);
        return;
    }
    bool taken = app.invoke_handler() && app.invoke_handler()(std::move(request));
    if (!taken) {
        resolver->answer(std::unexpected(not_found_text(command)));
    }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<BridgeData*>(data);
    bool handed_over = false;
    guard_callback(
        "page request",
        [&] {
            handle_message(*bridge->app, bridge->window.lock(), jsc_value_get_context(value), value,
                           reply, handed_over);
        },
        [&](const std::string& what) {
            if (!handed_over) {
                reject_now(reply, jsc_value_get_context(value),
                           "the shell failed to handle the call: " + what);
            }
        });
    return TRUE;
}

}  // namespace

std::string global_page_script(std::string_view invoke_key) {
    auto bytes = embedded::global_api_script();
    std::string source(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto replace = [&](std::string_view from, std::string_view to) {
        for (auto at = source.find(from); at != std::string::npos; at = source.find(from, at)) {
            source.replace(at, from.size(), to);
            at += to.size();
        }
    };
    replace("__KELVO_CHANNEL__", kIpcChannel);
    replace("__KELVO_INVOKE_KEY__", invoke_key);
    return source;
}

std::string not_allowed_text(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

namespace {

// The engine's match patterns of the pages that may hold the page script in this window.
acl::UserScriptPatterns page_script_patterns(App& app, const Window& window) {
    if (!app.context().page_script_reach) {
        return {};
    }
    acl::PageReach reach = app.context().page_script_reach(window.label());
    acl::UserScriptPatterns patterns = acl::user_script_patterns(reach.remote);
    for (const std::string& text : patterns.skipped) {
        g_warning("kelvo: pages of %s get no page script: the pattern names more than a host",
                  text.c_str());
    }
    if (reach.local) {
        patterns.allow.push_back(std::string(App::kLocalOrigin) + "/*");
    }
    return patterns;
}

// A null-terminated list of the texts, for the engine; empty texts give no list at all.
std::vector<const char*> c_list(const std::vector<std::string>& texts) {
    std::vector<const char*> list;
    for (const auto& text : texts) {
        list.push_back(text.c_str());
    }
    if (!list.empty()) {
        list.push_back(nullptr);
    }
    return list;
}

void add_user_script(WebKitUserContentManager* content, const std::string& source,
                     const acl::UserScriptPatterns* reach) {
    std::vector<const char*> allow;
    std::vector<const char*> block;
    if (reach != nullptr) {
        allow = c_list(reach->allow);
        block = c_list(reach->block);
    }
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow.empty() ? nullptr : allow.data(),
        block.empty() ? nullptr : block.data());
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

}  // namespace

void install_bridge(App& app, Window& window, WebKitUserContentManager* content,
                    const std::optional<std::string>& init_script) {
    if (app.context().global_script_interface) {
        // Only pages that some grant reaches in this window get the script and its key; a
        // window that no grant names gets none at all.
        auto reach = page_script_patterns(app, window);
        if (!reach.allow.empty()) {
            add_user_script(content, app.global_page_script(), &reach);
        }
    }
    if (init_script) {
        add_user_script(content, *init_script, nullptr);
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kIpcChannel,
                                                                           nullptr);
    std::string signal = std::string("script-message-with-reply-received::") + kIpcChannel;
    g_signal_connect_data(
        content, signal.c_str(), G_CALLBACK(on_message),
        new BridgeData{&app, window.weak_from_this()},
        [](gpointer data, GClosure*) { delete static_cast<BridgeData*>(data); }, GConnectFlags(0));
}

void deliver_event(Window& window, const std::string& event, const json& payload) {
    deliver_event_json(window, event, dump(payload));
}

void deliver_event_json(Window& window, const std::string& event, const std::string& payload_json) {
    if (window.closed() || !window.page_listeners().contains(event)) {
        return;
    }
    std::string script = "window.__KELVO_SHELL__&&window.__KELVO_SHELL__.__deliver(" +
                         dump(json(event)) + "," + payload_json + ")";
    (void)window.eval(script);
}

}  // namespace kelvo::shell
