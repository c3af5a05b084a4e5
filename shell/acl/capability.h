#pragma once

// Capabilities: which commands the pages of which windows and addresses may call, as authored,
// and their resolution against the permission manifests into a `GrantTable`.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "shell/acl/grant_table.h"
#include "shell/acl/permission.h"

namespace kelvo::shell::acl {

struct Capability {
    // Globs for the labels of the windows, and of the web views, whose pages get the grant.
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    // Whether the shell's local pages get the grant.
    bool local = true;
    // URL pattern constructor strings of the remote pages that get the grant.
    std::vector<std::string> remote_urls;
    // Permission references:
    //  - a bare identifier ("allow-kelvo-open-window") names a permission or set of the
    //    application's manifest;
    //  - "<manifest key>/<identifier>" ("core.window/allow-inner-size", "core/default") names
    //    one of another manifest; the identifier is the text after the last "/";
    //  - a manifest key alone names that manifest's default set, and grants nothing when the
    //    manifest has none.
    // Each permission's allowed commands are granted and its denied commands denied.
    std::vector<std::string> permissions;
};

// Resolves the capabilities into one table. Every glob and pattern is compiled here, once; the
// compiled remote patterns of a capability are shared by all of its grants. Each command of a
// capability gets one grant per origin of the capability, in the order local, then the remote
// patterns as listed. Fails, naming the culprit, on a glob or pattern that does not compile or a
// permission reference that names nothing.
std::expected<GrantTable, std::string> resolve_capabilities(
    const ManifestMap& manifests, std::span<const Capability> capabilities);

}  // namespace kelvo::shell::acl
