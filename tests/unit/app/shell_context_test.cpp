#include "src/main/shell_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/asset_table.h"
#include "kelvo/build_config.h"

namespace {

using kelvo::shell::PageLocation;

kelvo::shell::ShellContext program_context() {
    auto context = kelvo::context::build_app_context(kelvo::context::AssetTable::embedded());
    EXPECT_TRUE(context.has_value());
    return kelvo::app::make_shell_context(std::move(*context));
}

// The bridge's grant check keeps recent page addresses parsed; whatever order the addresses come
// in, each answer must be that of the address itself.
TEST(ShellContextGrant, EachAddressIsJudgedOnItsOwnWhateverCameBefore) {
    const auto context = program_context();
    const std::string platform(kelvo::build::kPlatformOrigin);
    struct Case {
        std::string address;
        bool granted;
    };
    std::vector<Case> cases = {
        {platform + "/app/dravix?standalone=1", true},
        {"https://elsewhere.example/app", false},
        {"not an address", false},
        {platform + "/app/other", true},
    };
    // More distinct addresses than the parsed ones kept, so that entries are replaced too.
    for (int i = 0; i < 12; ++i) {
        cases.push_back({"https://foreign" + std::to_string(i) + ".example/", false});
    }
    for (int round = 0; round < 3; ++round) {
        for (const Case& c : cases) {
            EXPECT_EQ(
                context.check_grant("kelvo_window_ctl", "main", PageLocation{false, c.address}),
                c.granted)
                << c.address << " in round " << round;
        }
    }
    // A window that holds no grant stays refused on a granted address.
    EXPECT_FALSE(
        context.check_grant("kelvo_window_ctl", "unlisted", PageLocation{false, cases[0].address}));
}

}  // namespace
