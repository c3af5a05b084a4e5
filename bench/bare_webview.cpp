// The yardstick for the real program's benchmarks: the plainest WebKitGTK program that does the
// same work. One window (more when the page asks for them), one script message handler with
// reply per web view, and a user script that gives the page the same
// `window.__KELVO_SHELL__.core.invoke(command, args)` and `event.listen/emit` surface, so that the
// very same page scenario runs in both programs. Nothing of the
// program is linked in but its base64 decoder (the update chunks are decoded the same way).
//
// The bare program does only what the web view makes necessary: the command name leads the message
// text, and only commands that read their arguments parse them as JSON (see `run`).
//
// It answers:
//   "core.app.version"                 the version text
//   "kelvo_app_ready", "tts_available" null / false, whatever the arguments (text or bytes)
//   "kelvo_open_window" {url, label}   a further window on `url`
//   "core.event.listen/unlisten/emit"  events delivered to every listening window
//   "kelvo_update_begin" {filename}    opens $TMPDIR/kelvo-update/<filename>
//   "kelvo_update_chunk" {data}        decodes the base64 text, appends it, answers the count and
//                                      sends "kelvo://update-progress" to listening windows
//
// Usage: bare_webview URL

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/main/base64.h"

namespace {

using nlohmann::json;

constexpr const char* kPageScript = R"JS(
(function () {
  if (window.top !== window) { return; }
  var channel = window.webkit.messageHandlers.bare;
  function toBase64(view) {
    var bytes = view instanceof ArrayBuffer ? new Uint8Array(view)
        : new Uint8Array(view.buffer, view.byteOffset, view.byteLength);
    var out = "";
    for (var i = 0; i < bytes.length; i += 0x8000) {
      out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(out);
  }
  // One text per message: the command name, a line feed, then "p" and the arguments as JSON,
  // "b" and the bytes as base64, or (for an update chunk) "d" and the chunk's text as it is.
  function invoke(command, args) {
    command = String(command);
    var message;
    if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
      message = command + "\nb" + toBase64(args);
    } else if (command === "kelvo_update_chunk" && args && typeof args.data === "string") {
      message = command + "\nd" + args.data;
    } else {
      message = command + "\np" + JSON.stringify(args === undefined ? {} : args);
    }
    return channel.postMessage(message).then(function (text) {
      var reply = JSON.parse(text);
      if (reply.ok) { return reply.v; }
      throw reply.e;
    });
  }
  var listeners = new Map(), next = 1;
  function listen(event, handler) {
    var id = next++;
    return invoke("core.event.listen", { event: String(event), handler: id }).then(function () {
      listeners.set(id, { event: String(event), handler: handler });
      return function () {
        listeners.delete(id);
        return invoke("core.event.unlisten", { event: String(event), eventId: id });
      };
    });
  }
  function deliver(event, payload) {
    listeners.forEach(function (entry, id) {
      if (entry.event === event) { entry.handler({ event: event, id: id, payload: payload }); }
    });
  }
  window.__KELVO_SHELL__ = {
    core: { invoke: invoke },
    event: { listen: listen,
             emit: function (e, p) { return invoke("core.event.emit", { event: e, payload: p }); } },
    __deliver: deliver
  };
})();
)JS";

struct View {
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    std::multiset<std::string> events;  // one entry per listener
};

struct Program {
    std::vector<std::unique_ptr<View>> views;
    WebKitWebContext* context = nullptr;
    int update_fd = -1;
    std::vector<std::uint8_t> buffer;
    unsigned long long received = 0;
};

Program program;

void open_view(const std::string& url, bool maximized = false);

void deliver(const std::string& event, const std::string& payload) {
    const std::string script =
        "window.__KELVO_SHELL__.__deliver(" + json(event).dump() + "," + payload + ")";
    for (auto& view : program.views) {
        if (view->events.contains(event)) {
            webkit_web_view_evaluate_javascript(view->web, script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
        }
    }
}

// The arguments of a command that reads them.
json arguments(char kind, std::string_view rest) {
    json args = kind == 'p' ? json::parse(rest, nullptr, false) : json();
    return args.is_object() ? args : json::object();
}

// Runs one command; `kind` and `rest` are the message after the command's line. Commands that
// do not read their arguments do not parse them; bytes are always decoded, as they must be.
json run(View& view, std::string_view command, char kind, std::string_view rest, bool& ok) {
    ok = true;
    if (kind == 'b') {
        std::vector<std::uint8_t> bytes(kelvo::app::base64_decode_capacity(rest.size()));
        if (!kelvo::app::decode_base64_into(rest, bytes)) {
            ok = false;
            return "bad bytes";
        }
    }
    if (command == "core.app.version") {
        return "1.0.0";
    }
    if (command == "kelvo_app_ready") {
        return nullptr;
    }
    if (command == "tts_available") {
        return false;
    }
    if (command == "core.event.listen") {
        view.events.insert(arguments(kind, rest).value("event", ""));
        return nullptr;
    }
    if (command == "core.event.unlisten") {
        const std::string event = arguments(kind, rest).value("event", "");
        if (auto it = view.events.find(event); it != view.events.end()) {
            view.events.erase(it);
        }
        return nullptr;
    }
    if (command == "core.event.emit") {
        json args = arguments(kind, rest);
        auto* event = new std::pair<std::string, std::string>(
            args.value("event", ""), args.contains("payload") ? args["payload"].dump() : "null");
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* pair = static_cast<std::pair<std::string, std::string>*>(data);
                deliver(pair->first, pair->second);
                return G_SOURCE_REMOVE;
            },
            event,
            [](gpointer data) { delete static_cast<std::pair<std::string, std::string>*>(data); });
        return nullptr;
    }
    if (command == "kelvo_open_window") {
        open_view(arguments(kind, rest).value("url", ""));
        return nullptr;
    }
    if (command == "kelvo_update_begin") {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp != nullptr ? tmp : "/tmp") + "/kelvo-update";
        ::mkdir(dir.c_str(), 0700);
        if (program.update_fd >= 0) {
            ::close(program.update_fd);
        }
        const std::string name = arguments(kind, rest).value("filename", "update");
        program.update_fd = ::open((dir + "/" + name).c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        program.received = 0;
        ok = program.update_fd >= 0;
        return ok ? json(nullptr) : json("cannot open the file");
    }
    if (command == "kelvo_update_chunk" && kind == 'd') {
        const std::size_t need = kelvo::app::base64_decode_capacity(rest.size());
        if (program.buffer.size() < need) {
            program.buffer.resize(need);
        }
        auto n = kelvo::app::decode_base64_into(rest, program.buffer);
        std::size_t done = 0;
        while (n && done < *n) {
            ssize_t w = ::write(program.update_fd, program.buffer.data() + done, *n - done);
            if (w <= 0) {
                ok = false;
                return "write failed";
            }
            done += static_cast<std::size_t>(w);
        }
        program.received += done;
        deliver("kelvo://update-progress",
                json{{"received", program.received}, {"total", 0}}.dump());
        return program.received;
    }
    ok = false;
    return "Command " + std::string(command) + " not found";
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* view = static_cast<View*>(data);
    char* text = jsc_value_to_string(value);
    const std::string_view message(text);
    const auto line = message.find('\n');
    json answer;
    if (line == std::string_view::npos || line + 1 >= message.size()) {
        answer = json{{"ok", false}, {"e", "invalid invoke message"}};
    } else {
        bool ok = true;
        json v =
            run(*view, message.substr(0, line), message[line + 1], message.substr(line + 2), ok);
        answer = ok ? json{{"ok", true}, {"v", std::move(v)}} : json{{"ok", false}, {"e", v}};
    }
    g_free(text);
    JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.dump().c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

void open_view(const std::string& url, bool maximized) {
    auto view = std::make_unique<View>();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                     view.get());
    view->web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", program.context,
                                             "user-content-manager", content, nullptr));
    g_object_unref(content);
    view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The size the real program gives its windows.
    gtk_window_set_default_size(GTK_WINDOW(view->window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(view->window), GTK_WIDGET(view->web));
    g_signal_connect(view->window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (maximized) {
        gtk_window_maximize(GTK_WINDOW(view->window));
    }
    gtk_widget_show_all(view->window);
    webkit_web_view_load_uri(view->web, url.c_str());
    program.views.push_back(std::move(view));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    // The web view's rendering as the program sets it up: no accelerated compositing and no
    // DMA-BUF renderer (without them a web process on this display loads the GL stack: three
    // times the memory, and a slower first paint).
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    ::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    gtk_init(nullptr, nullptr);
    // A web context of its own with the web processes in WebKit's sandbox, as the program has.
    program.context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(program.context, TRUE);
    // Spelling checked in the user's first UI language, as the program does (the checker's
    // dictionaries live in this process: some 9 MiB for one language).
    const char* languages = std::getenv("LANGUAGE");
    std::string language = languages != nullptr && *languages != '\0' ? languages : "en_US";
    language = language.substr(0, language.find(':'));
    const char* checked[] = {language.c_str(), nullptr};
    webkit_web_context_set_spell_checking_enabled(program.context, TRUE);
    webkit_web_context_set_spell_checking_languages(program.context, checked);
    // The first window maximized, as the program's window "main" is.
    open_view(argv[1], true);
    gtk_main();
    return 0;
}
