// The check against remote pages: origin rules with compiled URL patterns and page addresses.

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/acl/capability.h"
#include "shell/acl/grant_table.h"

namespace kelvo::shell::acl {
namespace {

// For patterns known to compile; the result is dereferenced without a check.
Glob glob(std::string_view text) {
    return *Glob::compile(text);
}

// Compiles the text and puts the result in shared ownership, the form that OriginRule::remote
// takes. A bad pattern throws with its text and the error, so the failure names the cause.
std::shared_ptr<const url::UrlPattern> pattern(std::string_view text) {
    auto compiled = url::UrlPattern::compile(text);
    if (!compiled) {
        // GoogleTest reports the exception as the test's failure.
        throw std::runtime_error(std::string(text) + ": " + compiled.error());
    }
    return std::make_shared<const url::UrlPattern>(std::move(*compiled));
}

// The web view list stays empty, so these grants can match only through the window label.
CommandGrant grant(OriginRule origin, std::vector<Glob> windows) {
    return CommandGrant{std::move(origin), std::move(windows), {}, std::nullopt};
}

GrantTable local_table() {
    GrantTable table;
    table.app_manifest_present = true;
    table.allowed["open"].push_back(grant(OriginRule::local(), {glob("main")}));
    return table;
}

// The command is in the table and the window fits, so the origin alone decides. That is why the
// reason is NoMatchingGrant and not NotInTable.
TEST(RemoteOrigin, LocalGrantsDoNotReachRemotePages) {
    const GrantTable table = local_table();
    const auto result = check_command_grant(table, "open", "main", "main",
                                            PageOrigin::remote("https://a.example/"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GrantRefusal::NoMatchingGrant);
}

// The pattern gives only a scheme and a host, so any path, query or fragment is accepted, while
// another scheme or a port such as 8443 is refused. Text that is no address must lead to a
// refusal, not to an error.
TEST(RemoteOrigin, RemoteGrantsMatchTheFullAddress) {
    GrantTable table;
    table.app_manifest_present = true;
    table.allowed["open"].push_back(
        grant(OriginRule::remote(pattern("https://app.example")), {glob("main")}));
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://app.example/", true},
        {"https://app.example/any/path?q=1#frag", true},
        {"https://APP.example/", true},  // the parser lower-cases the host
        {"http://app.example/", false},
        {"https://app.example:8443/", false},
        {"https://other.example/", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // A page origin can be made from text or from a parsed address, and both ways must give
        // the same answer.
        const PageOrigin by_text = PageOrigin::remote(c.address);
        EXPECT_EQ(check_command_grant(table, "open", "main", "main", by_text).has_value(),
                  c.allowed);
        // Entries that do not parse have no second form to compare, so they are checked as text
        // only.
        if (auto parsed = url::parse_url(c.address)) {
            const PageOrigin by_url = PageOrigin::remote(*parsed);
            EXPECT_EQ(check_command_grant(table, "open", "main", "main", by_url).has_value(),
                      c.allowed);
        }
    }
    // A remote rule never matches a local page.
    EXPECT_FALSE(check_command_grant(table, "open", "main", "main", PageOrigin::local()));
}

// A page origin made from text must carry its address with it when copied. Growing the vector
// relocates the elements, and clearing it destroys the source before the copy is used.
TEST(RemoteOrigin, CopiedPageOriginsKeepTheirAddress) {
    GrantTable table;
    table.allowed["open"].push_back(
        grant(OriginRule::remote(pattern("https://app.example")), {glob("main")}));
    std::vector<PageOrigin> pages;
    for (int i = 0; i < 16; ++i) {
        pages.push_back(PageOrigin::remote("https://app.example/x"));
    }
    const PageOrigin copy = pages.back();
    pages.clear();
    EXPECT_TRUE(check_command_grant(table, "open", "main", "main", copy).has_value());
}

// A null pattern must fail closed: the rule stays remote, so it does not fall back to matching
// local pages, and it matches no remote address either.
TEST(RemoteOrigin, RemoteRuleWithoutPatternMatchesNothing) {
    GrantTable table;
    table.app_manifest_present = true;
    table.allowed["open"].push_back(grant(OriginRule::remote(nullptr), {glob("main")}));
    EXPECT_FALSE(check_command_grant(table, "open", "main", "main", PageOrigin::local()));
    EXPECT_FALSE(check_command_grant(table, "open", "main", "main",
                                     PageOrigin::remote("https://app.example/")));
}

// Each command gets one entry for local pages and one for each remote address, so 3 entries for
// each of the 2 commands. The 4 remote entries should share just 2 compiled patterns.
TEST(RemoteOrigin, CapabilityPatternsAreCompiledOnceAndShared) {
    ManifestMap manifests;
    const std::vector<std::string> commands = {"a_cmd", "b_cmd"};
    manifests.emplace(std::string(kAppManifestKey),
                      *make_command_manifest(std::string(kAppManifestKey), commands));
    Capability capability;
    capability.windows = {"main"};
    capability.permissions = {"allow-a-cmd", "allow-b-cmd"};
    capability.remote_urls = {"https://app.example", "https://*.example"};
    // The span is a view of this single capability, so no vector is needed.
    const auto table = resolve_capabilities(manifests, std::span(&capability, 1));
    ASSERT_TRUE(table.has_value()) << table.error();
    const auto& a = table->allowed.at("a_cmd");
    const auto& b = table->allowed.at("b_cmd");
    // Both sizes are asserted first because the checks below index up to position 2.
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // The local entry comes first, followed by the remote ones in the order of remote_urls.
    EXPECT_TRUE(a[0].origin_rule.is_local());
    EXPECT_EQ(a[1].origin_rule.source(), "https://app.example");
    EXPECT_EQ(a[2].origin_rule.source(), "https://*.example");
    // Compares the pattern held for one command with the one held for the other, which should be
    // the same compiled object.
    EXPECT_EQ(a[1].origin_rule.pattern(), b[1].origin_rule.pattern());
    EXPECT_EQ(a[2].origin_rule.pattern(), b[2].origin_rule.pattern());
    // The first pattern names the host app.example exactly, so this call passes through the
    // wildcard. The star therefore spans more than one label, here x.app.
    EXPECT_TRUE(check_command_grant(*table, "b_cmd", "main", "main",
                                    PageOrigin::remote("https://x.app.example/")));
}

}  // namespace
}  // namespace kelvo::shell::acl
