#include "shell/bridge.h"

#include <webkit2/webkit2.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "shell/acl/core_commands.h"
#include "shell/app.h"
#include "shell/core/core.h"
#include "shell/event_loop.h"
#include "shell/glib_ptr.h"
#include "shell/json_text.h"
#include "shell/page_request.h"
#include "shell/window.h"

namespace kelvo::shell {

namespace embedded {
std::span<const std::uint8_t> global_api_script();
}

namespace {

using nlohmann::json;

// How deep a message's arguments may nest.
constexpr int kMaxMessageDepth = 128;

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

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    static const auto table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) {
            t[static_cast<unsigned char>(alphabet[i])] = i;
        }
        return t;
    }();
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        int v = table[static_cast<unsigned char>(text[i])];
        if (v < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return out;
}

struct BridgeData {
    App* app;
    // The content manager may outlive its window for a moment while the web view is torn down.
    std::weak_ptr<Window> window;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* bridge = static_cast<BridgeData*>(data);
    App& app = *bridge->app;
    JSCContext* context = jsc_value_get_context(value);
    auto window_ref = bridge->window.lock();
    try {
        if (!window_ref || window_ref->closed() || !jsc_value_is_string(value)) {
            reject_now(reply, context, "invalid invoke message");
            return TRUE;
        }
        GCharPtr raw(jsc_value_to_string(value));
        // A message may carry megabytes in one string (the chunks of an update download): the
        // bridge's own reader copies such a string in one piece.
        json message = parse_json_text(raw.get(), kMaxMessageDepth).value_or(json());
        // Only the global page script of the top frame holds the key; anything else is refused
        // before the command is even looked at.
        if (!message.is_object() || message.value("k", json()) != json(app.invoke_key()) ||
            !message.contains("c") || !message["c"].is_string()) {
            reject_now(reply, context, "invalid invoke message");
            return TRUE;
        }
        std::string command = message["c"].get<std::string>();
        Window& window = *window_ref;

        const char* uri = webkit_web_view_get_uri(window.webview());
        std::string_view address = uri != nullptr ? uri : "";
        std::string local_prefix = std::string(App::kLocalOrigin) + "/";
        PageLocation page{address.starts_with(local_prefix), address};
        if (!app.context().check_grant ||
            !app.context().check_grant(command, window.label(), page)) {
            reject_now(reply, context, not_allowed_text(command));
            return TRUE;
        }

        PageRequest request;
        request.command = command;
        if (auto bytes = message.find("b"); bytes != message.end()) {
            auto decoded =
                bytes->is_string() ? decode_base64(bytes->get<std::string>()) : std::nullopt;
            if (!decoded) {
                reject_now(reply, context, "invalid invoke message");
                return TRUE;
            }
            request.payload = std::move(*decoded);
        } else {
            request.payload = message.contains("p") ? std::move(message["p"]) : json::object();
        }
        request.window = window.shared_from_this();
        request.app = &app;
        auto pending = std::make_shared<PendingReply>(reply, context);
        auto resolver = make_resolver(command, std::move(pending));
        request.resolver = resolver;

        if (acl::is_core_command(command)) {
            core::run_core_command(app, window, request);
            return TRUE;
        }
        bool taken = app.invoke_handler() && app.invoke_handler()(std::move(request));
        if (!taken) {
            resolver->answer(std::unexpected(not_found_text(command)));
        }
    } catch (const std::exception& e) {
        g_critical("kelvo: page request failed: %s", e.what());
    }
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

void install_bridge(App& app, Window& window, WebKitUserContentManager* content,
                    const std::optional<std::string>& init_script) {
    auto add_script = [&](const std::string& source) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    if (app.context().global_script_interface) {
        add_script(app.global_page_script());
    }
    if (init_script) {
        add_script(*init_script);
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
