#include "shell/local_scheme.h"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/app.h"
#include "shell/callback_guard.h"
#include "shell/glib_ptr.h"

namespace kelvo::shell {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const std::string& text) {
    GErrorPtr error;
    g_set_error(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", text.c_str());
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve_page(WebKitURISchemeRequest* request, App* app) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    std::string key = path != nullptr && *path != '\0' ? path : "/";
    if (key == "/") {
        key = "/index.html";
    }
    std::optional<std::string> bytes;
    if (app->context().asset) {
        bytes = app->context().asset(key);
    }
    if (!bytes) {
        finish_not_found(request, "no local page " + key);
        return;
    }
    auto size = static_cast<gssize>(bytes->size());
    // The stream copies nothing: it keeps the bytes object, which owns its copy of the page.
    GBytes* body = g_bytes_new(bytes->data(), bytes->size());
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
    g_bytes_unref(body);
    webkit_uri_scheme_request_finish(request, stream.get(), size, mime_type_for_path(key.c_str()));
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    bool finished = false;
    guard_callback(
        "local page request",
        [&] {
            serve_page(request, static_cast<App*>(data));
            finished = true;
        },
        [&](const std::string& what) {
            if (!finished) {
                finish_not_found(request, "the local page failed: " + what);
            }
        });
}

}  // namespace

const char* mime_type_for_path(const char* path) {
    std::string_view p(path);
    auto ends = [&](std::string_view ext) { return p.ends_with(ext); };
    if (ends(".html") || ends(".htm"))
        return "text/html";
    if (ends(".js") || ends(".mjs"))
        return "text/javascript";
    if (ends(".css"))
        return "text/css";
    if (ends(".json"))
        return "application/json";
    if (ends(".svg"))
        return "image/svg+xml";
    if (ends(".png"))
        return "image/png";
    if (ends(".ico"))
        return "image/x-icon";
    if (ends(".woff2"))
        return "font/woff2";
    return "application/octet-stream";
}

void register_local_scheme(App& app, WebKitWebContext* context) {
    std::string scheme(App::kLocalScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, &app, nullptr);
    // Local pages are trusted like https pages: secure context, and fetchable from themselves.
    // As a local scheme, no remote page may load or navigate to them: local pages are granted
    // every command, so only the shell itself may open one.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace kelvo::shell
