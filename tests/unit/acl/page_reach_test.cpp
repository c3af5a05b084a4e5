/*
 * Checks how grants are turned into the set of pages that a window's scripts should reach.
 * page_reach gathers the origins from the grants that fit a window, and user_script_patterns turns
 * such origin texts into match patterns for user scripts. Since those patterns cannot express
 * every origin, the result is split into patterns to allow, patterns to block and texts that were
 * skipped.
 */
#include "shell/acl/page_reach.h"

#include <gtest/gtest.h>

#include "shell/acl/capability.h"

namespace kelvo::shell::acl {
namespace {

TEST(UserScriptMatchPattern, TakesTextsThatNameASchemeAndAHostOnly) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://app.kelvo.io", "https://app.kelvo.io/*"},
        {"https://*.kelvo.io", "https://*.kelvo.io/*"},
        {"https://play-2.kelvo.io", "https://play-2.kelvo.io/*"},
        {"https://app.kelvo.io:8443", std::nullopt},
        {"https://app.kelvo.io/path", std::nullopt},
        {"https://app.kelvo.io?q", std::nullopt},
        {"https://app.kelvo.io#f", std::nullopt},
        {"https://*", std::nullopt},
        {"https://a*.kelvo.io", std::nullopt},
        {"https://APP.kelvo.io", std::nullopt},
        {"HTTPS://app.kelvo.io", std::nullopt},
        {"app.kelvo.io", std::nullopt},
        {"https://", std::nullopt},
        {"https://.kelvo.io", std::nullopt},
        {"https://kelvo..io", std::nullopt},
        {"*://app.kelvo.io", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(user_script_match_pattern(text), expected) << text;
    }
}

// In match patterns *.kelvo.io also covers kelvo.io itself, which the origin text does not grant,
// so the bare domain goes on the block list. other.io is granted by its own entry and so must not
// be blocked, even though that entry comes after the wildcard.
TEST(UserScriptPatterns, BlocksTheBareDomainOfAWildcardUnlessItIsAllowed) {
    auto patterns =
        user_script_patterns({"https://app.kelvo.io", "https://*.kelvo.io", "https://x.io:1",
                              "https://*.other.io", "https://other.io"});
    EXPECT_EQ(patterns.allow,
              (std::vector<std::string>{"https://app.kelvo.io/*", "https://*.kelvo.io/*",
                                        "https://*.other.io/*", "https://other.io/*"}));
    EXPECT_EQ(patterns.block, (std::vector<std::string>{"https://kelvo.io/*"}));
    // The port keeps this text from becoming a pattern. It is reported as skipped and not widened
    // to the whole host.
    EXPECT_EQ(patterns.skipped, (std::vector<std::string>{"https://x.io:1"}));
}

// Both capabilities grant the same command and share one address, yet each window must see only
// the origins of the capability that names it, in the order they were written. The capability main
// never sets local, so the expected true shows that local pages are included unless switched off.
TEST(PageReach, IsTheUnionOfTheGrantsThatNameTheWindow) {
    ManifestMap manifests;
    const std::vector<std::string> commands = {"a"};
    manifests.emplace(std::string(kAppManifestKey),
                      *make_command_manifest(std::string(kAppManifestKey), commands));
    Capability main;
    main.windows = {"main"};
    main.remote_urls = {"https://app.kelvo.io", "https://*.kelvo.io"};
    main.permissions = {"allow-a"};
    Capability games;
    games.windows = {"game-*"};
    games.local = false;
    games.remote_urls = {"https://play.kelvo.io", "https://app.kelvo.io"};
    games.permissions = {"allow-a"};
    auto table = resolve_capabilities(manifests, std::vector<Capability>{main, games});
    ASSERT_TRUE(table) << table.error();

    PageReach reach_main = page_reach(*table, "main", "main");
    EXPECT_TRUE(reach_main.local);
    EXPECT_EQ(reach_main.remote,
              (std::vector<std::string>{"https://app.kelvo.io", "https://*.kelvo.io"}));
    PageReach reach_game = page_reach(*table, "game-1", "game-1");
    EXPECT_FALSE(reach_game.local);
    EXPECT_EQ(reach_game.remote,
              (std::vector<std::string>{"https://play.kelvo.io", "https://app.kelvo.io"}));
    // The pattern game-* has to match from the start of the label, so kelvo-game fits neither
    // capability and reaches nothing.
    PageReach reach_other = page_reach(*table, "kelvo-game", "kelvo-game");
    EXPECT_FALSE(reach_other.local);
    EXPECT_TRUE(reach_other.remote.empty());
}

}  // namespace
}  // namespace kelvo::shell::acl
