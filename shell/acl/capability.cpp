#include "shell/acl/capability.h"

#include <set>

namespace kelvo::shell::acl {

namespace {

// Permission sets may name other sets; a chain this deep can only be a cycle.
constexpr int kMaxSetDepth = 16;

struct Collected {
    std::set<std::string> allowed;
    std::set<std::string> denied;
};

void collect_permission(const CommandPermission& permission, Collected& out) {
    out.allowed.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
    out.denied.insert(permission.denied_commands.begin(), permission.denied_commands.end());
}

std::expected<void, std::string> collect_reference(const ManifestMap& manifests,
                                                   const PermissionManifest* context,
                                                   std::string_view reference, int depth,
                                                   Collected& out);

std::expected<void, std::string> collect_bundle(const ManifestMap& manifests,
                                                const PermissionManifest& manifest,
                                                const PermissionBundle& bundle, int depth,
                                                Collected& out) {
    if (depth > kMaxSetDepth) {
        return std::unexpected("permission set \"" +
                               permission_reference(manifest.key, bundle.identifier) +
                               "\" nests too deeply; do its sets name each other?");
    }
    for (const std::string& entry : bundle.permissions) {
        if (auto ok = collect_reference(manifests, &manifest, entry, depth + 1, out); !ok) {
            return ok;
        }
    }
    return {};
}

// Resolves one reference. Inside a manifest's bundle (`context` set) a bare identifier names an
// entry of that manifest; at the top level it names one of the application's manifest.
std::expected<void, std::string> collect_reference(const ManifestMap& manifests,
                                                   const PermissionManifest* context,
                                                   std::string_view reference, int depth,
                                                   Collected& out) {
    const auto unknown = [reference](std::string_view why) {
        return std::unexpected("permission \"" + std::string(reference) + "\" " + std::string(why));
    };
    if (const auto whole = manifests.find(reference); whole != manifests.end()) {
        const PermissionManifest& manifest = whole->second;
        return manifest.default_set
                   ? collect_bundle(manifests, manifest, *manifest.default_set, depth, out)
                   : std::expected<void, std::string>();
    }
    const PermissionManifest* manifest = context;
    std::string_view identifier = reference;
    if (const std::size_t slash = reference.rfind(kReferenceSeparator);
        slash != std::string_view::npos) {
        const auto it = manifests.find(reference.substr(0, slash));
        if (it == manifests.end()) {
            return unknown("names a manifest that does not exist");
        }
        manifest = &it->second;
        identifier = reference.substr(slash + 1);
    } else if (manifest == nullptr) {
        const auto it = manifests.find(kAppManifestKey);
        if (it == manifests.end()) {
            return unknown("names no manifest, and there is no application manifest");
        }
        manifest = &it->second;
    }
    if (identifier == kDefaultSetIdentifier) {
        if (!manifest->default_set) {
            return unknown("names a default set that does not exist");
        }
        return collect_bundle(manifests, *manifest, *manifest->default_set, depth, out);
    }
    if (const auto it = manifest->permissions.find(identifier); it != manifest->permissions.end()) {
        collect_permission(it->second, out);
        return {};
    }
    if (const auto it = manifest->permission_sets.find(identifier);
        it != manifest->permission_sets.end()) {
        return collect_bundle(manifests, *manifest, it->second, depth, out);
    }
    return unknown("does not exist in manifest \"" + manifest->key + "\"");
}

std::expected<std::vector<Glob>, std::string> compile_globs(const std::vector<std::string>& texts) {
    std::vector<Glob> globs;
    globs.reserve(texts.size());
    for (const std::string& text : texts) {
        auto glob = Glob::compile(text);
        if (!glob) {
            return std::unexpected(glob.error());
        }
        globs.push_back(std::move(*glob));
    }
    return globs;
}

std::expected<std::vector<OriginRule>, std::string> compile_origins(const Capability& capability) {
    std::vector<OriginRule> origins;
    if (capability.local) {
        origins.push_back(OriginRule::local());
    }
    for (const std::string& text : capability.remote_urls) {
        auto pattern = url::UrlPattern::compile(text);
        if (!pattern) {
            return std::unexpected("remote address pattern \"" + text + "\": " + pattern.error());
        }
        origins.push_back(
            OriginRule::remote(std::make_shared<const url::UrlPattern>(std::move(*pattern))));
    }
    return origins;
}

void add_grants(GrantMap& map, const std::set<std::string>& commands,
                const std::vector<OriginRule>& origins, const std::vector<Glob>& windows,
                const std::vector<Glob>& webviews) {
    for (const std::string& command : commands) {
        std::vector<CommandGrant>& grants = map[command];
        for (const OriginRule& origin : origins) {
            grants.push_back(CommandGrant{origin, windows, webviews, std::nullopt});
        }
    }
}

}  // namespace

std::expected<GrantTable, std::string> resolve_capabilities(
    const ManifestMap& manifests, std::span<const Capability> capabilities) {
    GrantTable table;
    table.app_manifest_present = manifests.contains(kAppManifestKey);
    for (const Capability& capability : capabilities) {
        auto windows = compile_globs(capability.windows);
        if (!windows) {
            return std::unexpected("window " + windows.error());
        }
        auto webviews = compile_globs(capability.webviews);
        if (!webviews) {
            return std::unexpected("web view " + webviews.error());
        }
        auto origins = compile_origins(capability);
        if (!origins) {
            return std::unexpected(origins.error());
        }
        // Collecting into sets first means a command reached through two permissions of the
        // same capability still gets one grant per origin.
        Collected commands;
        for (const std::string& reference : capability.permissions) {
            if (auto ok = collect_reference(manifests, nullptr, reference, 0, commands); !ok) {
                return std::unexpected(ok.error());
            }
        }
        add_grants(table.allowed, commands.allowed, *origins, *windows, *webviews);
        add_grants(table.denied, commands.denied, *origins, *windows, *webviews);
    }
    return table;
}

}  // namespace kelvo::shell::acl
