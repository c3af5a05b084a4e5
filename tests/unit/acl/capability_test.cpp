/*
 * Tests resolve_capabilities(), which turns capabilities and their permission references into
 * tables of allowed and denied commands. The tests share the manifests of small_manifests() and
 * build their input with local_capability(), changing single fields where a case needs it. They
 * cover how references resolve or fail, when grants are merged or kept apart, bad globs and URL
 * patterns, and a missing application manifest.
 */
#include "shell/acl/capability.h"

#include <gtest/gtest.h>

namespace kelvo::shell::acl {
namespace {

// A small world: an application manifest with two commands, a core group "test" with a default
// set and a named set, and a top manifest whose default set names the group's.
ManifestMap small_manifests() {
    // The tests rely on the permission names that make_command_manifest() derives from the
    // commands: "b_cmd" is reached by allow-b-cmd and deny-b-cmd, and "core.test.two" by allow-two
    // and deny-two, from its last part.
    ManifestMap manifests;
    const std::vector<std::string> app_commands = {"a_cmd", "b_cmd"};
    manifests.emplace(std::string(kAppManifestKey),
                      *make_command_manifest(std::string(kAppManifestKey), app_commands));

    const std::vector<std::string> group_commands = {"core.test.one", "core.test.two"};
    PermissionManifest group = *make_command_manifest("core.test", group_commands);
    group.default_set = PermissionBundle{"default", "", {"allow-one"}};
    group.permission_sets.emplace("both", PermissionBundle{"both", "", {"allow-one", "allow-two"}});
    // A set that contains only itself, for the check that a cyclic reference fails instead of
    // recursing without end.
    group.permission_sets.emplace("loop", PermissionBundle{"loop", "", {"loop"}});
    manifests.emplace(group.key, std::move(group));

    PermissionManifest top;
    top.key = "core";
    // Makes a chain of two sets: core/default leads to core.test/default, then to allow-one, then
    // to the command core.test.one.
    top.default_set = PermissionBundle{"default", "", {"core.test/default"}};
    manifests.emplace(top.key, std::move(top));
    return manifests;
}

Capability local_capability(std::vector<std::string> permissions) {
    Capability capability;
    capability.windows = {"main"};
    capability.local = true;
    capability.permissions = std::move(permissions);
    return capability;
}

// Returns the command names in the map's own order, so the expected lists in the cases have to
// follow that order too.
std::vector<std::string> keys(const GrantMap& map) {
    std::vector<std::string> out;
    for (const auto& [command, grants] : map) {
        out.push_back(command);
    }
    return out;
}

TEST(ResolveCapabilities, ReferenceForms) {
    using Names = std::vector<std::string>;
    // A full reference has the form manifest/permission. There are two short forms: a bare
    // manifest key means its default set, and a bare permission name is looked up in the
    // application manifest.
    const struct {
        const char* reference;
        Names allowed;
        Names denied;
    } cases[] = {
        {"core/default", {"core.test.one"}, {}},
        {"core.test/default", {"core.test.one"}, {}},
        {"core.test", {"core.test.one"}, {}},  // a manifest alone means its default set
        {"core.test/both", {"core.test.one", "core.test.two"}, {}},
        {"core.test/allow-two", {"core.test.two"}, {}},
        {"core.test/deny-two", {}, {"core.test.two"}},
        {"allow-a-cmd", {"a_cmd"}, {}},
        {"deny-b-cmd", {}, {"b_cmd"}},
        // The application manifest has no default set: naming it alone grants nothing.
        {"__app-acl__", {}, {}},
    };
    const ManifestMap manifests = small_manifests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        const Capability capability = local_capability({c.reference});
        const auto table = resolve_capabilities(manifests, std::span(&capability, 1));
        // Ends the test on failure, since the checks below dereference the table.
        ASSERT_TRUE(table.has_value()) << table.error();
        EXPECT_EQ(keys(table->allowed), c.allowed);
        EXPECT_EQ(keys(table->denied), c.denied);
        EXPECT_TRUE(table->app_manifest_present);
    }
}

TEST(ResolveCapabilities, ReferencesThatNameNothingFail) {
    const ManifestMap manifests = small_manifests();
    // "default" alone is looked up in the application manifest, which has no default set; that is
    // an error, although naming the manifest itself resolves to no grants. "core.test/allow-three"
    // has a known manifest but an unknown permission, and "core.test/loop" never reaches a
    // command.
    for (const char* reference : {"allow-c-cmd", "default", "core.nothing/default",
                                  "core.test/allow-three", "nothing/allow-one", "core.test/loop",
                                  // The forms of other shells name nothing here.
                                  "core:default", "core:test:allow-one"}) {
        SCOPED_TRACE(reference);
        const Capability capability = local_capability({reference});
        const auto table = resolve_capabilities(manifests, std::span(&capability, 1));
        ASSERT_FALSE(table.has_value());
        EXPECT_NE(table.error().find("permission"), std::string::npos) << table.error();
    }
}

TEST(ResolveCapabilities, OneGrantPerOriginAndNoDuplicates) {
    const ManifestMap manifests = small_manifests();
    // allow-one is reached three times; it must still get one grant.
    Capability capability =
        local_capability({"core/default", "core.test/both", "core.test/allow-one"});
    // Two windows and one webview must end up as globs within one grant, not as a grant each.
    capability.windows = {"main", "kelvo-battle-*"};
    capability.webviews = {"inner"};
    const auto table = resolve_capabilities(manifests, std::span(&capability, 1));
    ASSERT_TRUE(table.has_value()) << table.error();
    // The references reach allow-one three times and allow-two once, which comes down to two
    // commands.
    ASSERT_EQ(table->allowed.size(), 2u);
    for (const auto& [command, grants] : table->allowed) {
        SCOPED_TRACE(command);
        ASSERT_EQ(grants.size(), 1u);
        EXPECT_TRUE(grants[0].origin_rule.is_local());
        ASSERT_EQ(grants[0].window_globs.size(), 2u);
        EXPECT_EQ(grants[0].window_globs[0].source(), "main");
        EXPECT_EQ(grants[0].window_globs[1].source(), "kelvo-battle-*");
        ASSERT_EQ(grants[0].webview_globs.size(), 1u);
        EXPECT_FALSE(grants[0].scope_ref.has_value());
    }
}

TEST(ResolveCapabilities, GrantsOfSeveralCapabilitiesAccumulate) {
    const ManifestMap manifests = small_manifests();
    // Duplicates are removed within a capability but not across capabilities: a_cmd gets one grant
    // from each of the two, b_cmd one from the second.
    const Capability capabilities[] = {local_capability({"allow-a-cmd"}),
                                       local_capability({"allow-a-cmd", "allow-b-cmd"})};
    const auto table = resolve_capabilities(manifests, capabilities);
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_EQ(table->allowed.at("a_cmd").size(), 2u);
    EXPECT_EQ(table->allowed.at("b_cmd").size(), 1u);
}

TEST(ResolveCapabilities, InvalidGlobsAndPatternsFail) {
    const ManifestMap manifests = small_manifests();
    // Each capability here has a valid permission and one bad field, so the failure must come from
    // that field. The good "main" before "kelvo-?" shows that later entries are checked too.
    Capability bad_window = local_capability({"allow-a-cmd"});
    bad_window.windows = {"main", "kelvo-?"};
    Capability bad_webview = local_capability({"allow-a-cmd"});
    bad_webview.webviews = {"[x]"};
    Capability bad_pattern = local_capability({"allow-a-cmd"});
    bad_pattern.remote_urls = {"https://app.example/:section"};
    const struct {
        const Capability* capability;
        const char* mentions;
    } cases[] = {{&bad_window, "kelvo-?"},
                 {&bad_webview, "[x]"},
                 {&bad_pattern, "https://app.example/:section"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mentions);
        const auto table = resolve_capabilities(manifests, std::span(c.capability, 1));
        ASSERT_FALSE(table.has_value());
        // The message must quote the offending text, so that the bad entry can be found among
        // several.
        EXPECT_NE(table.error().find(c.mentions), std::string::npos) << table.error();
    }
}

TEST(ResolveCapabilities, WithoutAnApplicationManifest) {
    ManifestMap manifests = small_manifests();
    manifests.erase(std::string(kAppManifestKey));
    // core/default doesn't lead to the application manifest, so it still resolves without it and
    // only the flag changes.
    const Capability capability = local_capability({"core/default"});
    const auto table = resolve_capabilities(manifests, std::span(&capability, 1));
    ASSERT_TRUE(table.has_value()) << table.error();
    EXPECT_FALSE(table->app_manifest_present);
    // Bare identifiers name the application manifest, which is missing.
    const Capability app = local_capability({"allow-a-cmd"});
    // The same reference resolves in the tests above, so the failure here is due to the erased
    // manifest.
    EXPECT_FALSE(resolve_capabilities(manifests, std::span(&app, 1)).has_value());
}

}  // namespace
}  // namespace kelvo::shell::acl
