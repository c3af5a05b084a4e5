#pragma once

// The shell's core commands: their names, their groups and the manifests that permit them.
//
// A core command is named "core.<group>.<command>" ("core.window.inner_size"). Each of the nine
// groups has a manifest, keyed "core.<group>", with an allow and a deny permission for every
// command of the group and a default set of the commands a page may safely call; a permission of
// it is named "core.<group>/<identifier>" ("core.window/allow-inner-size", "core.window/default").
// The top manifest "core" has no permissions of its own and a default set, "core/default", that
// names the nine groups' default sets. Granting `kCoreDefaultPermissions` gives a page exactly
// those default sets: queries, events, images, menus, paths, resources and tray icons, and no
// command that creates, moves, resizes, shows, hides, focuses or closes a window or web view.
//
// The shell's handlers (shell/core/) are keyed by these same names.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "shell/acl/permission.h"

namespace kelvo::shell::acl {

inline constexpr std::string_view kCoreCommandPrefix = "core.";
inline constexpr std::string_view kCoreManifestKey = "core";
// The permission reference of the shell's core default set.
inline constexpr std::string_view kCoreDefaultPermissions = "core/default";

// One command of a group, by its name within the group, and whether the group's default set
// grants it.
struct CoreCommand {
    std::string_view name;
    bool in_default_set;
};

struct CoreCommandGroup {
    std::string_view name;
    std::span<const CoreCommand> commands;
};

// The nine groups, in the order the top manifest's default set names them: path, event, window,
// webview, app, image, resources, menu, tray.
std::span<const CoreCommandGroup> core_command_groups();

// "core." + group + "." + command.
std::string core_command_name(std::string_view group, std::string_view command);
// "core." + group.
std::string core_manifest_key(std::string_view group);
// True for names of the "core.<group>.<command>" form.
bool is_core_command(std::string_view command);

// The ten core manifests: "core" and one per group.
std::expected<ManifestMap, std::string> core_manifests();

}  // namespace kelvo::shell::acl
