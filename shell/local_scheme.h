#pragma once

// The shell's local scheme: "kelvo://localhost/<path>" serves the embedded assets.

typedef struct _WebKitWebContext WebKitWebContext;

namespace kelvo::shell {

class App;

// Registers the scheme on the web context; call once, on the event-loop thread.
void register_local_scheme(App& app, WebKitWebContext* context);

// The MIME type for a local page's path, by its extension.
const char* mime_type_for_path(const char* path);

}  // namespace kelvo::shell
