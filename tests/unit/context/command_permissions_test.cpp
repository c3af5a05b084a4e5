#include "context/command_permissions.h"

#include <gtest/gtest.h>

#include <set>

#include "kelvo/build_config.h"
#include "shell/acl/core_commands.h"

namespace kelvo::context {
namespace {

namespace acl = shell::acl;

// Built once: every test here reads the same table, as the shell does.
const CommandPermissionTable& table() {
    static const CommandPermissionTable built = [] {
        auto result = build_command_permission_table();
        if (!result) {
            ADD_FAILURE() << result.error();
            return CommandPermissionTable{};
        }
        return std::move(*result);
    }();
    return built;
}

TEST(AppManifest, AllowAndDenyForEachApplicationCommandAndNoDefaultSet) {
    const auto manifest = app_manifest();
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->key, "__app-acl__");
    EXPECT_FALSE(manifest->default_set.has_value());
    EXPECT_TRUE(manifest->permission_sets.empty());
    EXPECT_EQ(manifest->permissions.size(), 40u);

    const acl::CommandPermission& allow =
        manifest->permissions.at("allow-kelvo-signin-forget-here");
    EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{"kelvo_signin_forget_here"});
    EXPECT_TRUE(allow.denied_commands.empty());
    const acl::CommandPermission& deny = manifest->permissions.at("deny-kelvo-signin-forget-here");
    EXPECT_EQ(deny.denied_commands, std::vector<std::string>{"kelvo_signin_forget_here"});
    EXPECT_TRUE(deny.allowed_commands.empty());
    for (std::string_view command : kApplicationCommands) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(manifest->permissions.contains(
            acl::permission_identifier(acl::PermissionEffect::Allow, command)));
        EXPECT_TRUE(manifest->permissions.contains(
            acl::permission_identifier(acl::PermissionEffect::Deny, command)));
    }
}

TEST(CommandPermissionTable, ElevenManifestsWith366PermissionsEachNamingOneCommand) {
    const acl::ManifestMap& manifests = table().manifests;
    ASSERT_EQ(manifests.size(), 11u);
    EXPECT_TRUE(manifests.contains("__app-acl__"));
    EXPECT_TRUE(manifests.contains("core"));
    std::size_t permissions = 0;
    for (const auto& [key, manifest] : manifests) {
        SCOPED_TRACE(key);
        EXPECT_EQ(manifest.key, key);
        permissions += manifest.permissions.size();
        for (const auto& [identifier, permission] : manifest.permissions) {
            SCOPED_TRACE(identifier);
            const bool allow = identifier.starts_with("allow-");
            ASSERT_TRUE(allow || identifier.starts_with("deny-"));
            EXPECT_EQ(permission.allowed_commands.size(), allow ? 1u : 0u);
            EXPECT_EQ(permission.denied_commands.size(), allow ? 0u : 1u);
            const std::string& command =
                allow ? permission.allowed_commands[0] : permission.denied_commands[0];
            EXPECT_EQ(
                acl::permission_identifier(
                    allow ? acl::PermissionEffect::Allow : acl::PermissionEffect::Deny, command),
                identifier);
            EXPECT_TRUE(permission.platforms.empty());
        }
    }
    EXPECT_EQ(permissions, 366u);
}

TEST(GrantTable, Holds112CommandsWithFourAlikeGrantsEach) {
    const acl::GrantTable& grants = table().grants;
    EXPECT_TRUE(grants.app_manifest_present);
    EXPECT_TRUE(grants.denied.empty());
    ASSERT_EQ(grants.allowed.size(), 112u);

    // The keys: the twenty application commands and the core default sets' commands.
    std::set<std::string> expected(kApplicationCommands.begin(), kApplicationCommands.end());
    for (const acl::CoreCommandGroup& group : acl::core_command_groups()) {
        for (const acl::CoreCommand& command : group.commands) {
            if (command.in_default_set) {
                expected.insert(acl::core_command_name(group.name, command.name));
            }
        }
    }
    EXPECT_EQ(expected.size(), 112u);

    const std::array<std::string, 3> remote = remote_page_patterns();
    std::size_t grant_count = 0;
    std::size_t window_globs = 0;
    std::size_t remote_patterns = 0;
    for (const auto& [command, list] : grants.allowed) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(expected.contains(command));
        ASSERT_EQ(list.size(), 4u);
        EXPECT_TRUE(list[0].origin_rule.is_local());
        for (std::size_t i = 0; i < 4; ++i) {
            const acl::CommandGrant& grant = list[i];
            if (i > 0) {
                EXPECT_FALSE(grant.origin_rule.is_local());
                EXPECT_EQ(grant.origin_rule.source(), remote[i - 1]);
                ++remote_patterns;
            }
            ASSERT_EQ(grant.window_globs.size(), 3u);
            for (std::size_t g = 0; g < 3; ++g) {
                EXPECT_EQ(grant.window_globs[g].source(), kGrantedWindows[g]);
            }
            EXPECT_TRUE(grant.webview_globs.empty());
            EXPECT_FALSE(grant.scope_ref.has_value());
            window_globs += grant.window_globs.size();
            ++grant_count;
        }
    }
    EXPECT_EQ(grant_count, 448u);
    EXPECT_EQ(window_globs, 1344u);
    EXPECT_EQ(remote_patterns, 336u);
}

TEST(RemotePagePatterns, DerivedFromTheBuildSettings) {
    const std::array<std::string, 3> patterns = remote_page_patterns();
    EXPECT_EQ(patterns[0], build::kPlatformOrigin);
    EXPECT_EQ(patterns[1], "https://" + std::string(build::kSecondHost));
    EXPECT_EQ(patterns[2], "https://*." + std::string(build::kPlatformDomain));
}

// The built-in panel address: the page window "main" opens.
std::string panel_page() {
    return std::string(build::kPlatformOrigin) + "/app/dravix?standalone=1&sv=1.0.0.13";
}

// Where a request comes from, for the table of cases below.
struct Page {
    bool local;
    std::string address;
};

Page remote_page(std::string address) {
    return {false, std::move(address)};
}

bool allowed(std::string_view command, std::string_view window, const Page& page) {
    const acl::PageOrigin origin =
        page.local ? acl::PageOrigin::local() : acl::PageOrigin::remote(page.address);
    return acl::check_command_grant(table().grants, command, window, window, origin).has_value();
}

TEST(GrantCheck, WindowsAndPagesThatReachEveryCommand) {
    ASSERT_EQ(table().grants.allowed.size(), 112u);
    const std::string origin(build::kPlatformOrigin);
    const std::string domain(build::kPlatformDomain);
    const std::string origin_host = origin.substr(origin.find("://") + 3);
    const struct {
        const char* window;
        Page page;
        bool granted;
    } cases[] = {
        // The platform origin, with any path, query and fragment.
        {"main", remote_page(origin), true},
        {"main", remote_page(origin + "/"), true},
        {"main", remote_page(panel_page()), true},
        {"main", remote_page(origin + "/api/sso/session?ticket=x#done"), true},
        {"main", remote_page("https://" + origin_host + ":443/app"), true},
        {"main", remote_page("https://" + std::string(build::kSecondHost) + "/x"), true},
        {"main", remote_page("https://games." + domain + "/"), true},
        {"main", remote_page("https://a.b." + domain + "/deep?x=1"), true},
        // Another scheme, another port, the bare domain, look-alike domains.
        {"main", remote_page("http://" + origin_host + "/"), false},
        {"main", remote_page("wss://" + origin_host + "/"), false},
        {"main", remote_page("https://" + origin_host + ":8443/"), false},
        {"main", remote_page("https://" + domain + "/"), false},
        {"main", remote_page("https://evil" + domain + "/"), false},
        {"main", remote_page("https://" + domain + ".evil.example/"), false},
        {"main", remote_page("https://example.org/?next=" + origin), false},
        {"main", remote_page("not an address"), false},
        // Local pages of the shell.
        {"main", {true, ""}, true},
        {"kelvo-battle-2", {true, ""}, true},
        // Window labels.
        {"kelvo-game", remote_page(origin + "/app"), false},
        {"kelvo-game", {true, ""}, false},
        {"kelvo-battle-", remote_page(origin + "/app"), true},
        {"kelvo-battle-17", remote_page(origin + "/app"), true},
        {"kelvo-battle", remote_page(origin + "/app"), false},
        {"private-", remote_page(origin + "/app"), true},
        {"private-x", remote_page(origin + "/app"), true},
        {"Main", remote_page(origin + "/app"), false},
        {"main ", remote_page(origin + "/app"), false},
        {"", remote_page(origin + "/app"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " on " +
                     (c.page.local ? "a local page" : c.page.address));
        std::size_t granted = 0;
        for (const auto& [command, grants] : table().grants.allowed) {
            granted += allowed(command, c.window, c.page) ? 1 : 0;
        }
        EXPECT_EQ(granted, c.granted ? 112u : 0u);
    }
}

TEST(GrantCheck, SpeechAvailabilityIsRefusedInTheDefaultGameWindow) {
    const Page page = remote_page(panel_page());
    EXPECT_FALSE(allowed("tts_available", "kelvo-game", page));
    EXPECT_TRUE(allowed("tts_available", "main", page));
}

TEST(GrantCheck, BrowserProductCommandsPassTheCheck) {
    const Page page = remote_page(panel_page());
    for (const char* command : {"wuxo_devtools", "wuxo_private_window", "wuxo_set_options"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(allowed(command, "main", page));
    }
}

TEST(GrantCheck, CommandsOutsideTheTableAreRefused) {
    const Page page = remote_page(panel_page());
    for (const char* command :
         {"core.window.set_size", "core.window.close", "core.window.show", "core.webview.create",
          "core.app.show", "kelvo_unknown", "KELVO_OPEN_WINDOW", "kelvo_open_window ",
          "core.event.Listen", ""}) {
        SCOPED_TRACE(command);
        const auto result = acl::check_command_grant(table().grants, command, "main", "main",
                                                     acl::PageOrigin::remote(page.address));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), acl::GrantRefusal::NotInTable);
    }
    EXPECT_EQ(acl::refusal_text("core.window.set_size"),
              "Command core.window.set_size not allowed by ACL");
}

TEST(GrantCheck, InnerSizeQueryAndEventListeningPass) {
    const Page page = remote_page(panel_page());
    for (std::string_view command :
         {"core.window.inner_size", "core.event.listen", "core.event.unlisten", "core.event.emit",
          "core.event.emit_to"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(allowed(command, "main", page));
    }
}

TEST(GrantCheck, EachMatchCarriesOneGrantOrMoreAndNoScope) {
    // A page on the platform origin matches both its own pattern and the subdomain pattern.
    const auto result = acl::check_command_grant(table().grants, "kelvo_open_window", "main",
                                                 "main", acl::PageOrigin::remote(panel_page()));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ(result->grants()[0]->origin_rule.source(), build::kPlatformOrigin);
    for (const acl::CommandGrant* grant : result->grants()) {
        EXPECT_FALSE(grant->scope_ref.has_value());
    }
}

}  // namespace
}  // namespace kelvo::context
