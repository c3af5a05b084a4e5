#pragma once

// The application's command permission table: the eleven permission manifests (the application's
// own and the shell's ten core manifests) and the one capability, resolved into a grant table.

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/capability.h"
#include "shell/acl/grant_table.h"
#include "shell/acl/permission.h"

namespace kelvo::context {

// The twenty application commands, in table order. The last three belong to the platform's
// browser product: the capability grants them, but this program has no handler for them.
inline constexpr std::array<std::string_view, 20> kApplicationCommands = {
    "kelvo_app_ready",
    "kelvo_gate_open",
    "kelvo_gate_show",
    "kelvo_open_app_window",
    "kelvo_open_window",
    "kelvo_signin_forget",
    "kelvo_signin_forget_here",
    "kelvo_signin_mint",
    "kelvo_signin_share",
    "kelvo_signin_state",
    "kelvo_update_begin",
    "kelvo_update_chunk",
    "kelvo_update_install",
    "kelvo_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "wuxo_devtools",
    "wuxo_private_window",
    "wuxo_set_options",
};

// The labels of the windows whose pages may call commands, as globs.
inline constexpr std::array<std::string_view, 3> kGrantedWindows = {"main", "kelvo-battle-*",
                                                                    "private-*"};

struct CommandPermissionTable {
    shell::acl::ManifestMap manifests;
    shell::acl::GrantTable grants;
};

// The remote pages that may call commands, as URL pattern texts: the platform origin, the second
// fixed host, and every subdomain of the platform domain, all https at the default port. Built
// from the build settings.
std::array<std::string, 3> remote_page_patterns();

// The application's manifest "__app-acl__": an allow and a deny permission for each application
// command, no default set and no permission sets.
std::expected<shell::acl::PermissionManifest, std::string> app_manifest();

// The program's one capability: the shell's core default set and the twenty "allow-" permissions
// of the application, for local pages and the remote pages above, in windows matching
// `kGrantedWindows`.
shell::acl::Capability app_capability();

// All eleven manifests and the resolved grant table. Fails only if a built-in value is invalid
// (a glob or pattern that does not compile, a permission reference that names nothing).
std::expected<CommandPermissionTable, std::string> build_command_permission_table();

}  // namespace kelvo::context
