/*
 * Covers the decision whether a page in a given window and web view may call a command.
 * check_command_grant looks the command up by name in a GrantTable, lets a matching denied entry
 * win, and otherwise collects the allowed entries that fit the labels and the page origin. Success
 * carries pointers to those entries; failure carries the reason for the refusal. The tests build
 * their tables by hand, so they do not depend on how capabilities are resolved.
 */
#include "shell/acl/grant_table.h"

#include <gtest/gtest.h>

#include "shell/acl/capability.h"

namespace kelvo::shell::acl {
namespace {

// Dereferences the result unchecked, so it may only be given patterns that compile.
Glob glob(std::string_view text) {
    return *Glob::compile(text);
}

// Grants built without web view patterns can match by window label only.
CommandGrant grant(OriginRule origin, std::vector<Glob> windows, std::vector<Glob> webviews = {}) {
    return CommandGrant{std::move(origin), std::move(windows), std::move(webviews), std::nullopt};
}

// A table where "open" is granted to local pages of window "main" and to the web view "inner"
// of any window, and "shut" is granted to local pages of "main" but denied to window "locked".
GrantTable local_table() {
    GrantTable table;
    table.app_manifest_present = true;
    table.allowed["open"].push_back(grant(OriginRule::local(), {glob("main")}));
    // The empty window list matches no window by itself; this entry applies through the web view
    // label alone.
    table.allowed["open"].push_back(grant(OriginRule::local(), {}, {glob("inner")}));
    // The window locked is allowed here as well as denied below, so a refusal for it can only come
    // from the denied entry.
    table.allowed["shut"].push_back(grant(OriginRule::local(), {glob("main"), glob("locked")}));
    table.denied["shut"].push_back(grant(OriginRule::local(), {glob("locked")}));
    return table;
}

TEST(CheckCommandGrant, LooksCommandsUpExactly) {
    const GrantTable table = local_table();
    const PageOrigin page = PageOrigin::local();
    EXPECT_TRUE(check_command_grant(table, "open", "main", "main", page).has_value());
    // Lookup neither trims, folds case nor matches prefixes. The expected reason is NotInTable,
    // which is distinct from NoMatchingGrant, used when the command is known but no entry fits the
    // caller.
    for (const char* name : {"Open", "open ", " open", "ope", "opens", ""}) {
        SCOPED_TRACE(name);
        const auto result = check_command_grant(table, name, "main", "main", page);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), GrantRefusal::NotInTable);
    }
}

TEST(CheckCommandGrant, WindowOrWebviewLabelMustMatch) {
    const GrantTable table = local_table();
    const PageOrigin page = PageOrigin::local();
    // The two labels are alternatives: one match is enough. With main and inner both entries for
    // open apply, one through the window and one through the web view, hence 2.
    const struct {
        const char* window;
        const char* webview;
        std::size_t matched;  // 0: refused
    } cases[] = {
        {"main", "main", 1},   {"other", "inner", 1}, {"main", "inner", 2},
        {"other", "other", 0}, {"MAIN", "main", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.window) + "/" + c.webview);
        const auto result = check_command_grant(table, "open", c.window, c.webview, page);
        if (c.matched == 0) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), GrantRefusal::NoMatchingGrant);
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->size(), c.matched);
        }
    }
}

// The result points into the table instead of holding copies, so the table must outlive it and
// must not be changed while it is in use.
TEST(CheckCommandGrant, MatchedGrantsAreTheTablesOwnInOrder) {
    const GrantTable table = local_table();
    const auto result = check_command_grant(table, "open", "main", "inner", PageOrigin::local());
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ(result->grants()[0], &table.allowed.at("open")[0]);
    EXPECT_EQ(result->grants()[1], &table.allowed.at("open")[1]);
}

TEST(CheckCommandGrant, DeniedEntriesRefuseFirst) {
    const GrantTable table = local_table();
    const PageOrigin page = PageOrigin::local();
    // The denied entry names only locked, so main keeps its access to the same command.
    EXPECT_TRUE(check_command_grant(table, "shut", "main", "main", page).has_value());
    const auto locked = check_command_grant(table, "shut", "locked", "locked", page);
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error(), GrantRefusal::Denied);
}

TEST(CheckCommandGrant, WithoutAnApplicationManifestLocalPagesCallAppCommandsUnchecked) {
    GrantTable table = local_table();
    table.app_manifest_present = false;
    // Application commands from local pages pass even when the table does not name them ...
    const auto unlisted = check_command_grant(table, "anything", "x", "x", PageOrigin::local());
    ASSERT_TRUE(unlisted.has_value());
    // Here success comes with no grants at all. Callers have to test whether there is a value, not
    // whether the list is empty, to know if the command may run.
    EXPECT_TRUE(unlisted->empty());
    // ... but remote pages and core commands are still checked, and denials still hold.
    EXPECT_FALSE(check_command_grant(table, "anything", "x", "x",
                                     PageOrigin::remote("https://app.example/")));
    EXPECT_FALSE(
        check_command_grant(table, "core.window.set_size", "main", "main", PageOrigin::local()));
    EXPECT_FALSE(check_command_grant(table, "shut", "locked", "locked", PageOrigin::local()));
}

// Eleven entries match the same call, and the result must hold each of them in table order, with
// no cut-off at a small fixed number.
TEST(CheckCommandGrant, ManyMatchingGrantsAreAllReturned) {
    GrantTable table;
    table.app_manifest_present = true;
    for (int i = 0; i < 11; ++i) {
        table.allowed["open"].push_back(grant(OriginRule::local(), {glob("main")}));
    }
    const auto result = check_command_grant(table, "open", "main", "main", PageOrigin::local());
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 11u);
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(result->grants()[i], &table.allowed.at("open")[i]);
    }
}

TEST(RefusalText, NamesTheCommandAsSent) {
    EXPECT_EQ(refusal_text("core.window.set_size"),
              "Command core.window.set_size not allowed by ACL");
    // The name goes into the text unchanged, so its trailing space gives two spaces before "not".
    EXPECT_EQ(refusal_text("Kelvo_Open "), "Command Kelvo_Open  not allowed by ACL");
}

}  // namespace
}  // namespace kelvo::shell::acl
