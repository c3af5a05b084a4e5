#pragma once

// The application's build-time configuration: the settings the application sets and the shell's
// defaults for every other one. Nothing here is read from a file at run time.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::context {

inline constexpr std::string_view kProductName = "Kelvo-dravix";
inline constexpr std::string_view kVersionText = "1.0.0";
// Appended to the platform's reverse-domain prefix to form the identifier.
inline constexpr std::string_view kIdentifierSuffix = ".desktop.dravix";

// How pages reach the command bridge. Direct: pages call it themselves; there is no isolation
// frame between page and shell.
enum class PagePattern { Direct };

// A window declared in the configuration, which the shell would create at start. This program
// declares none: window "main" and every further window are created in code.
struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
};

// Whether pages may read local files through the shell's asset protocol, and where.
struct AssetProtocolConfig {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecurityConfig {
    // Content security policy for local pages, and the one used in development.
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    AssetProtocolConfig asset_protocol;
    PagePattern pattern = PagePattern::Direct;
    // Capabilities written inline in the configuration; the program's one capability is built in
    // code with the permission table instead.
    std::vector<std::string> inline_capabilities;
    // Extra response headers (name, value) for local pages.
    std::vector<std::pair<std::string, std::string>> headers;
};

struct BundleConfig {
    // Icon files relative to the configuration (like the local page directory), used when the
    // program is packaged. The window icon and the Windows icon group come from the last one,
    // "icon.ico".
    std::vector<std::string> icons;
    // A WebView2 runtime folder shipped with the program. None: the web view uses the runtime
    // installed on the machine, and the shell leaves the loader's folder variable alone.
    std::optional<std::string> webview2_fixed_runtime;
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::optional<std::string> main_binary_name;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    // Path of a tray icon image; none.
    std::optional<std::string> tray_icon;
    // When on, the shell places its own global page script in every page, local or remote; that
    // script gives pages the shell's invoke function and event subscription.
    bool global_script_interface = false;
    // Local page directory, relative to the configuration.
    std::string frontend_dist;
    std::optional<std::string> dev_url;
    BundleConfig bundle;
    // Plugin name to its configuration as JSON text; empty.
    std::map<std::string, std::string, std::less<>> plugins;
};

// The program's configuration. The identifier is the platform's reverse-domain prefix (a build
// setting) followed by ".desktop.dravix".
AppConfiguration app_configuration();

}  // namespace kelvo::context
