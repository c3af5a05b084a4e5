/*
 * Checks the tables of built-in commands and the permission manifests built from them. A command
 * has a dotted name such as core.window.inner_size, and its group and short name lead to a
 * manifest key and to an allow and a deny identifier. The tests compare the group tables with
 * fixed counts, then build the manifests and walk them against those same tables, so the two views
 * cannot drift apart. Adding, moving or re-classifying a core command means updating the numbers
 * and name lists here as well.
 */
#include "shell/acl/core_commands.h"

#include <gtest/gtest.h>

#include <set>

namespace kelvo::shell::acl {
namespace {

// The identifier is the effect, a hyphen and the command name with underscores turned into
// hyphens. A core name first loses its group, so core.window.inner_size gives allow-inner-size;
// the group is carried by the manifest key instead. An application command has no such prefix and
// keeps its whole name.
TEST(PermissionIdentifier, DerivedFromTheNameWithinTheGroup) {
    EXPECT_EQ(permission_identifier(PermissionEffect::Allow, "kelvo_signin_forget_here"),
              "allow-kelvo-signin-forget-here");
    EXPECT_EQ(permission_identifier(PermissionEffect::Deny, "kelvo_signin_forget_here"),
              "deny-kelvo-signin-forget-here");
    EXPECT_EQ(permission_identifier(PermissionEffect::Allow, "core.window.inner_size"),
              "allow-inner-size");
}

// Turning underscores into hyphens can make two names meet: set_size and set-size would both
// become allow-set-size. The build has to fail rather than let one permission stand for two
// commands.
TEST(MakeCommandManifest, RefusesCommandsThatShareAnIdentifier) {
    const std::vector<std::string> commands = {"set_size", "set-size"};
    const auto manifest = make_command_manifest("core.test", commands);
    ASSERT_FALSE(manifest.has_value());
    // The message must name the clash, so that whoever wrote the command list can find it.
    EXPECT_NE(manifest.error().find("set-size"), std::string::npos) << manifest.error();
}

// The order is checked along with the counts, because the default set of the top manifest lists
// the groups in the same order. For each group the first number counts the commands in its default
// set and the second counts all of its commands.
TEST(CoreCommands, GroupsInDefaultSetOrderWithTheirCounts) {
    const struct {
        const char* group;
        std::size_t granted;
        std::size_t total;
    } expected[] = {
        {"path", 8, 8},      {"event", 4, 4},  {"window", 28, 78},
        {"webview", 4, 18},  {"app", 8, 15},   {"image", 5, 5},
        {"resources", 1, 1}, {"menu", 22, 22}, {"tray", 12, 12},
    };
    const auto groups = core_command_groups();
    // This has to stop the test on a mismatch, since the loop below indexes expected with
    // positions taken from groups.
    ASSERT_EQ(groups.size(), std::size(expected));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(expected[i].group);
        EXPECT_EQ(groups[i].name, expected[i].group);
        EXPECT_EQ(groups[i].commands.size(), expected[i].total);
        std::size_t granted = 0;
        std::set<std::string_view> names;
        for (const CoreCommand& command : groups[i].commands) {
            granted += command.in_default_set ? 1 : 0;
            // insert reports false in second for a name already seen, so a repeated command is
            // caught even when the total still looks right.
            EXPECT_TRUE(names.insert(command.name).second) << "duplicate " << command.name;
        }
        EXPECT_EQ(granted, expected[i].granted);
    }
}

// The rule is checked in both directions: a changing command must stay out of the default set, and
// any other command must be in it. A new command that changes a window under a verb not listed
// here counts as harmless, so the verb has to be added to the list.
TEST(CoreCommands, NoDefaultWindowOrWebviewCommandChangesAWindow) {
    // Changing operations are named set_*, or by a verb; the internal maximise toggle is the one
    // change the shell's own title bar needs.
    const std::set<std::string_view> changing_verbs = {"create",
                                                       "create_window",
                                                       "center",
                                                       "maximize",
                                                       "unmaximize",
                                                       "minimize",
                                                       "unminimize",
                                                       "show",
                                                       "hide",
                                                       "close",
                                                       "destroy",
                                                       "reparent",
                                                       "print",
                                                       "clear_browsing_data",
                                                       "toggle_maximize",
                                                       "request_user_attention",
                                                       "start_dragging",
                                                       "start_resize_dragging"};
    for (const CoreCommandGroup& group : core_command_groups()) {
        if (group.name != "window" && group.name != "webview") {
            continue;
        }
        for (const CoreCommand& command : group.commands) {
            SCOPED_TRACE(core_command_name(group.name, command.name));
            const bool changes =
                command.name.starts_with("set_") || changing_verbs.contains(command.name);
            // Not-equal acts as an exclusive or. For set_size changes is true, so in_default_set
            // must be false; for inner_size it is the other way round.
            EXPECT_NE(changes, command.in_default_set);
        }
    }
}

// Ten is the nine groups plus the top manifest under the key core, which has no permissions of its
// own and only refers to the default sets of the groups.
TEST(CoreManifests, TenManifestsWithAllowAndDenyForEveryCommand) {
    const auto manifests = core_manifests();
    ASSERT_TRUE(manifests.has_value()) << manifests.error();
    ASSERT_EQ(manifests->size(), 10u);

    const PermissionManifest& top = manifests->at("core");
    EXPECT_TRUE(top.permissions.empty());
    ASSERT_TRUE(top.default_set.has_value());
    const std::vector<std::string> top_default = {
        "core.path/default",      "core.event/default", "core.window/default",
        "core.webview/default",   "core.app/default",   "core.image/default",
        "core.resources/default", "core.menu/default",  "core.tray/default"};
    // These entries are full references of the form key/identifier, because they point into other
    // manifests. Vector equality also fixes their order.
    EXPECT_EQ(top.default_set->permissions, top_default);

    std::size_t permissions = 0;
    for (const CoreCommandGroup& group : core_command_groups()) {
        SCOPED_TRACE(group.name);
        const PermissionManifest& manifest = manifests->at(core_manifest_key(group.name));
        // Each command yields one allow and one deny permission, so the window group with 78
        // commands must have 156.
        EXPECT_EQ(manifest.permissions.size(), 2 * group.commands.size());
        EXPECT_TRUE(manifest.permission_sets.empty());
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        permissions += manifest.permissions.size();
        for (const auto& [identifier, permission] : manifest.permissions) {
            SCOPED_TRACE(identifier);
            EXPECT_EQ(permission.identifier, identifier);
            // A permission names exactly one command, in either the allowed or the denied list.
            // The lookup below relies on this to pick the list that is filled.
            EXPECT_EQ(permission.allowed_commands.size() + permission.denied_commands.size(), 1u);
            const std::string& command = permission.allowed_commands.empty()
                                             ? permission.denied_commands[0]
                                             : permission.allowed_commands[0];
            // The manifest keeps the full dotted name, not the short one from the group table, as
            // this is the form that is_core_command accepts.
            EXPECT_TRUE(command.starts_with("core." + std::string(group.name) + "."));
            EXPECT_TRUE(is_core_command(command));
        }
        // Entries of a group's default set are bare identifiers that must exist in the same
        // manifest. A misspelt or deny entry fails here.
        for (const std::string& entry : manifest.default_set->permissions) {
            EXPECT_TRUE(entry.starts_with("allow-")) << entry;
            EXPECT_TRUE(manifest.permissions.contains(entry)) << entry;
        }
    }
    // The nine groups hold 163 commands, and two permissions for each makes 326.
    EXPECT_EQ(permissions, 326u);
}

TEST(CoreCommands, NamesAreGroupDotCommand) {
    EXPECT_EQ(core_command_name("window", "inner_size"), "core.window.inner_size");
    EXPECT_EQ(core_manifest_key("window"), "core.window");
    EXPECT_EQ(permission_reference(core_manifest_key("window"), "allow-inner-size"),
              "core.window/allow-inner-size");
    EXPECT_TRUE(is_core_command("core.event.listen"));
    // A core name needs the core prefix, a group and a command, none of them empty. The list
    // leaves out one part at a time, then tries the same parts joined with other separators.
    for (const char* name : {"kelvo_open_window", "core.", "core.event", "core..listen",
                             "core.event.", "plugin:event|listen", "core:event:listen"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_core_command(name));
    }
}

}  // namespace
}  // namespace kelvo::shell::acl
