#include "shell/acl/permission.h"

namespace kelvo::shell::acl {

std::string permission_identifier(PermissionEffect effect, std::string_view command) {
    const std::size_t dot = command.rfind('.');
    const std::string_view name = dot == std::string_view::npos ? command : command.substr(dot + 1);
    std::string identifier = effect == PermissionEffect::Allow ? "allow-" : "deny-";
    identifier.reserve(identifier.size() + name.size());
    for (char c : name) {
        identifier.push_back(c == '_' ? '-' : c);
    }
    return identifier;
}

std::string permission_reference(std::string_view manifest_key, std::string_view identifier) {
    std::string reference(manifest_key);
    reference.push_back(kReferenceSeparator);
    reference.append(identifier);
    return reference;
}

CommandPermission CommandPermission::for_command(PermissionEffect effect,
                                                 std::string_view command) {
    CommandPermission permission;
    permission.identifier = permission_identifier(effect, command);
    auto& list = effect == PermissionEffect::Allow ? permission.allowed_commands
                                                   : permission.denied_commands;
    list.emplace_back(command);
    return permission;
}

std::expected<PermissionManifest, std::string> make_command_manifest(
    std::string key, std::span<const std::string> commands) {
    PermissionManifest manifest;
    manifest.key = std::move(key);
    for (const std::string& command : commands) {
        for (PermissionEffect effect : {PermissionEffect::Allow, PermissionEffect::Deny}) {
            CommandPermission permission = CommandPermission::for_command(effect, command);
            std::string identifier = permission.identifier;
            if (!manifest.permissions.emplace(std::move(identifier), std::move(permission))
                     .second) {
                return std::unexpected("manifest \"" + manifest.key + "\": command \"" + command +
                                       "\" gives a permission identifier that is already taken");
            }
        }
    }
    return manifest;
}

}  // namespace kelvo::shell::acl
