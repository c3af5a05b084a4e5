#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "shell/app.h"
#include "shell/core/args.h"
#include "shell/core/event.h"

namespace kelvo::shell::core {

namespace {

using nlohmann::json;

// How this copy was installed: "appimage" when it runs from an AppImage (whose runtime sets
// APPIMAGE), "deb" when the executable is one that a Debian package installed, and null when it
// runs from anywhere else, such as a build tree.
json bundle_type() {
    if (const char* image = std::getenv("APPIMAGE"); image != nullptr && *image != '\0') {
        return "appimage";
    }
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return nullptr;
    }
    // dpkg keeps the list of every package's files; the executable is packaged when one of the
    // lists names it. Only system directories can hold a packaged file, so others are not read.
    const std::string path = exe.string();
    if (!path.starts_with("/usr/") && !path.starts_with("/opt/")) {
        return nullptr;
    }
    for (const auto& entry : std::filesystem::directory_iterator("/var/lib/dpkg/info", error)) {
        if (entry.path().extension() != ".list") {
            continue;
        }
        gchar* contents = nullptr;
        gsize length = 0;
        if (!g_file_get_contents(entry.path().c_str(), &contents, &length, nullptr)) {
            continue;
        }
        const std::string_view text(contents, length);
        const std::string line = path + "\n";
        const bool listed = text.starts_with(line) || text.find("\n" + line) != text.npos;
        g_free(contents);
        if (listed) {
            return "deb";
        }
    }
    return nullptr;
}

Reply name(CoreCall& call) {
    return json(call.app.context().product_name);
}
Reply version(CoreCall& call) {
    return json(call.app.context().version);
}
Reply identifier(CoreCall& call) {
    return json(call.app.context().identifier);
}
Reply bundle(CoreCall&) {
    static const json type = bundle_type();
    return type;
}
Reply shell_version(CoreCall&) {
    return json(kShellVersion);
}
Reply supports_multiple_windows(CoreCall&) {
    return json(true);
}
Reply register_listener(CoreCall& call) {
    return add_page_listener(call, "handler");
}
Reply remove_listener(CoreCall& call) {
    return remove_page_listener(call, "handler");
}

constexpr CoreHandlerEntry kHandlers[] = {
    {"name", name},
    {"version", version},
    {"identifier", identifier},
    {"bundle_type", bundle},
    {"shell_version", shell_version},
    {"supports_multiple_windows", supports_multiple_windows},
    {"register_listener", register_listener},
    {"remove_listener", remove_listener},
};

}  // namespace

std::span<const CoreHandlerEntry> app_handlers() {
    return kHandlers;
}

}  // namespace kelvo::shell::core
