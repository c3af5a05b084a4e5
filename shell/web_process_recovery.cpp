#include "shell/web_process_recovery.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <deque>

#include "shell/callback_guard.h"

namespace kelvo::shell {
namespace {

// A page that brings its process down this often within the window below is not reloaded again:
// reloading it would only spin up process after process.
constexpr size_t kMaxReloads = 3;
constexpr auto kReloadWindow = std::chrono::seconds(60);

struct Recovery {
    std::string label;
    std::deque<std::chrono::steady_clock::time_point> reloads;
};

const char* reason_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "exceeded its memory limit";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "ended on request";
    }
    return "ended";
}

void on_terminated(WebKitWebView* webview, WebKitWebProcessTerminationReason reason,
                   gpointer data) {
    guard_callback("web-process-terminated", [&] {
        auto* recovery = static_cast<Recovery*>(data);
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        while (!recovery->reloads.empty() && now - recovery->reloads.front() > kReloadWindow) {
            recovery->reloads.pop_front();
        }
        if (recovery->reloads.size() >= kMaxReloads) {
            std::fprintf(stderr,
                         "kelvo: the web process of window `%s` %s again; not reloading it\n",
                         recovery->label.c_str(), reason_text(reason));
            return;
        }
        recovery->reloads.push_back(now);
        std::fprintf(stderr, "kelvo: the web process of window `%s` %s; reloading the page\n",
                     recovery->label.c_str(), reason_text(reason));
        // Calls the old page had in flight are answered into the dead process and dropped by
        // WebKit; the reloaded page starts with none.
        webkit_web_view_reload(webview);
    });
}

}  // namespace

void reload_after_web_process_loss(WebKitWebView* webview, const std::string& label) {
    auto* recovery = new Recovery{label, {}};
    g_signal_connect_data(
        webview, "web-process-terminated", G_CALLBACK(on_terminated), recovery,
        +[](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); }, GConnectFlags{});
}

}  // namespace kelvo::shell
