// The grant check runs for every page request; it must not allocate. The test counts allocations
// by replacing the global allocation functions of this test executable; the other tests only pay
// for one increment per allocation.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "shell/acl/capability.h"
#include "shell/acl/grant_table.h"

namespace {
thread_local std::size_t g_allocations = 0;
}  // namespace

// The replacements are not inlined: g++ 12 at -O3 otherwise sees malloc() and free() through
// them and takes the pair for a mismatched one (-Wmismatched-new-delete).
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace kelvo::shell::acl {
namespace {

TEST(GrantCheckAllocation, CheckingAllocatesNothing) {
    ManifestMap manifests;
    const std::vector<std::string> commands = {"kelvo_window_ctl"};
    manifests.emplace(std::string(kAppManifestKey),
                      *make_command_manifest(std::string(kAppManifestKey), commands));
    Capability capability;
    capability.windows = {"main", "kelvo-battle-*", "private-*"};
    capability.remote_urls = {"https://app.example", "https://play.example", "https://*.example"};
    capability.permissions = {"allow-kelvo-window-ctl"};
    const auto table = resolve_capabilities(manifests, std::span(&capability, 1));
    ASSERT_TRUE(table.has_value()) << table.error();

    const auto panel = url::parse_url("https://app.example/app/dravix?standalone=1#x");
    const auto foreign = url::parse_url("https://evilexample/app");
    ASSERT_TRUE(panel.has_value());
    ASSERT_TRUE(foreign.has_value());
    const PageOrigin pages[] = {PageOrigin::remote(*panel), PageOrigin::remote(*foreign),
                                PageOrigin::local()};
    const char* windows[] = {"main", "kelvo-battle-9", "private-x", "kelvo-game", "Main"};
    const char* names[] = {"kelvo_window_ctl", "core.window.set_size"};

    std::size_t allowed = 0;
    const std::size_t before = g_allocations;
    for (const PageOrigin& page : pages) {
        for (const char* window : windows) {
            for (const char* name : names) {
                allowed += check_command_grant(*table, name, window, window, page) ? 1 : 0;
            }
        }
    }
    const std::size_t allocations = g_allocations - before;
    EXPECT_EQ(allocations, 0u);
    // Three windows qualify on the panel page and on local pages, for the one granted command.
    EXPECT_EQ(allowed, 6u);
}

}  // namespace
}  // namespace kelvo::shell::acl
