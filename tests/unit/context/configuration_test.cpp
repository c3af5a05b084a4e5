/*
 * Pins the values app_configuration() returns and checks how make_package_record() turns such a
 * configuration into a package record. Each test asks for its own configuration, so the one that
 * edits its copy disturbs no other. The expected values are spelled out here, so a deliberate
 * change of name, version, icons or page settings has to be repeated in these tests.
 */
#include "context/configuration.h"

#include <gtest/gtest.h>

#include "context/package_record.h"
#include "kelvo/build_config.h"

namespace kelvo::context {
namespace {

TEST(AppConfiguration, ProductVersionAndIdentifier) {
    const AppConfiguration config = app_configuration();
    EXPECT_EQ(config.product_name, "Kelvo-dravix");
    EXPECT_EQ(config.version, "1.0.0");
    // Only the suffix is fixed; the front part follows the build constant, so a build with another
    // reverse domain still passes.
    EXPECT_EQ(config.identifier, std::string(build::kReverseDomain) + ".desktop.dravix");
}

TEST(AppConfiguration, DeclaresNoWindowAndNoPolicy) {
    const AppConfiguration config = app_configuration();
    // Window "main" comes from the setup step; the shell must open nothing by itself.
    EXPECT_TRUE(config.windows.empty());
    EXPECT_FALSE(config.security.csp.has_value());
    EXPECT_FALSE(config.security.dev_csp.has_value());
    EXPECT_FALSE(config.security.freeze_prototype);
    EXPECT_FALSE(config.security.asset_protocol.enabled);
    EXPECT_TRUE(config.security.asset_protocol.scope.empty());
    EXPECT_TRUE(config.security.inline_capabilities.empty());
    EXPECT_TRUE(config.security.headers.empty());
    EXPECT_EQ(config.security.pattern, PagePattern::Direct);
    EXPECT_FALSE(config.tray_icon.has_value());
    EXPECT_FALSE(config.dev_url.has_value());
    EXPECT_FALSE(config.main_binary_name.has_value());
    EXPECT_FALSE(config.bundle.webview2_fixed_runtime.has_value());
    EXPECT_TRUE(config.plugins.empty());
}

TEST(AppConfiguration, GlobalScriptInterfaceLocalPagesAndIcons) {
    const AppConfiguration config = app_configuration();
    EXPECT_TRUE(config.global_script_interface);
    EXPECT_EQ(config.frontend_dist, "../dist-stub");
    const std::vector<std::string> icons = {
        "../desktop-icons/32x32.png", "../desktop-icons/128x128.png",
        "../desktop-icons/128x128@2x.png", "../desktop-icons/icon.png",
        "../desktop-icons/icon.ico"};
    // Comparing whole vectors also checks the order and the number of the icons.
    EXPECT_EQ(config.bundle.icons, icons);
}

TEST(PackageRecord, VersionIsParsedAndAgreesWithTheText) {
    const auto record = make_package_record(app_configuration());
    ASSERT_TRUE(record.has_value()) << record.error();
    EXPECT_EQ(record->version, (SemanticVersion{1, 0, 0, "", ""}));
    EXPECT_TRUE(record->version.pre_release.empty());
    EXPECT_TRUE(record->version.build.empty());
    EXPECT_EQ(record->name, "Kelvo-dravix");
    EXPECT_EQ(record->authors, "Kelvo");
    // The escapes are the UTF-8 bytes of an em dash, and the space after them ends the last
    // escape.
    EXPECT_EQ(record->description, "Kelvo desktop standalone \xE2\x80\x94 dravix");
    EXPECT_EQ(record->internal_name, "kelvo_dravix");
}

TEST(PackageRecord, InvalidVersionTextFails) {
    AppConfiguration config = app_configuration();
    // Two numbers instead of three: the record must fail, and its error must quote the refused
    // text.
    config.version = "1.0";
    const auto record = make_package_record(config);
    ASSERT_FALSE(record.has_value());
    EXPECT_NE(record.error().find("1.0"), std::string::npos);
}

}  // namespace
}  // namespace kelvo::context
