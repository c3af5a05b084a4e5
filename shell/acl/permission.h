#pragma once

// Command permission manifests: the tables that give permission names a meaning. Each manifest
// belongs to one group of commands and holds, for each command, one permission that allows it and
// one that denies it, and optionally a default set of permissions.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell::acl {

// Key of the application's own manifest. Its permissions are named by their bare identifiers.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// Identifier of a manifest's default set.
inline constexpr std::string_view kDefaultSetIdentifier = "default";

enum class PermissionEffect { Allow, Deny };

// Separates a manifest's key from a permission identifier in a permission reference.
inline constexpr char kReferenceSeparator = '/';

// "allow-" or "deny-" followed by the command's name within its group (the text after the last
// ".", or the whole name), with every "_" written as "-": "kelvo_signin_forget_here" gives
// "allow-kelvo-signin-forget-here", "core.window.inner_size" gives "allow-inner-size".
std::string permission_identifier(PermissionEffect effect, std::string_view command);

// The reference to a permission or set of another manifest: key + "/" + identifier
// ("core.window/allow-inner-size", "core/default").
std::string permission_reference(std::string_view manifest_key, std::string_view identifier);

// One permission. Permissions here carry no scopes: a granted command checks its own arguments.
struct CommandPermission {
    std::string identifier;
    std::optional<std::uint64_t> version;
    std::optional<std::string> description;
    // Command names exactly as pages send them.
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    // Platforms the permission holds on; empty means every platform.
    std::vector<std::string> platforms;

    // The allow or deny permission of one command, named by `permission_identifier`.
    static CommandPermission for_command(PermissionEffect effect, std::string_view command);
};

// A named list of permission references. Inside a manifest's bundle a bare identifier names a
// permission or set of the same manifest; "<manifest key>/<identifier>" names one of another.
struct PermissionBundle {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;
};

struct PermissionManifest {
    std::string key;
    std::optional<PermissionBundle> default_set;
    std::map<std::string, CommandPermission, std::less<>> permissions;
    std::map<std::string, PermissionBundle, std::less<>> permission_sets;
};

// All manifests, ordered by key.
using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// A manifest with an allow and a deny permission for each command, and no sets. Fails when two
// commands would give the same permission identifier.
std::expected<PermissionManifest, std::string> make_command_manifest(
    std::string key, std::span<const std::string> commands);

}  // namespace kelvo::shell::acl
