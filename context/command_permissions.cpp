#include "context/command_permissions.h"

#include "kelvo/build_config.h"
#include "shell/acl/core_commands.h"

namespace kelvo::context {

namespace acl = shell::acl;

std::array<std::string, 3> remote_page_patterns() {
    return {
        std::string(build::kPlatformOrigin),
        "https://" + std::string(build::kSecondHost),
        "https://*." + std::string(build::kPlatformDomain),
    };
}

std::expected<acl::PermissionManifest, std::string> app_manifest() {
    const std::vector<std::string> commands(kApplicationCommands.begin(),
                                            kApplicationCommands.end());
    return acl::make_command_manifest(std::string(acl::kAppManifestKey), commands);
}

acl::Capability app_capability() {
    acl::Capability capability;
    capability.windows.assign(kGrantedWindows.begin(), kGrantedWindows.end());
    capability.local = true;
    const std::array<std::string, 3> remote = remote_page_patterns();
    capability.remote_urls.assign(remote.begin(), remote.end());
    capability.permissions.emplace_back(acl::kCoreDefaultPermissions);
    for (std::string_view command : kApplicationCommands) {
        capability.permissions.push_back(
            acl::permission_identifier(acl::PermissionEffect::Allow, command));
    }
    return capability;
}

std::expected<CommandPermissionTable, std::string> build_command_permission_table() {
    CommandPermissionTable table;
    auto core = acl::core_manifests();
    if (!core) {
        return std::unexpected(core.error());
    }
    table.manifests = std::move(*core);
    auto app = app_manifest();
    if (!app) {
        return std::unexpected(app.error());
    }
    table.manifests.emplace(app->key, std::move(*app));

    const acl::Capability capability = app_capability();
    auto grants = acl::resolve_capabilities(table.manifests, std::span(&capability, 1));
    if (!grants) {
        return std::unexpected("capability: " + grants.error());
    }
    table.grants = std::move(*grants);
    return table;
}

}  // namespace kelvo::context
