#include "context/app_context.h"

#include <gtest/gtest.h>

#include <array>

#include "read_file.h"

namespace kelvo::context {
namespace {

TEST(BuildAppContext, BuildsTheWholeRecord) {
    const auto context = build_app_context(AssetTable::embedded());
    ASSERT_TRUE(context.has_value()) << context.error();

    EXPECT_EQ(context->configuration.product_name, "Kelvo-dravix");
    EXPECT_EQ(context->package.version, (SemanticVersion{1, 0, 0, "", ""}));
    EXPECT_EQ(context->configuration.version, "1.0.0");
    EXPECT_TRUE(context->configuration.windows.empty());
    EXPECT_EQ(context->page_pattern, PagePattern::Direct);
    EXPECT_FALSE(context->dock_icon.has_value());
    EXPECT_FALSE(context->tray_icon.has_value());
    EXPECT_TRUE(context->global_page_scripts.shell_interface);

    const auto page = context->assets.get("/index.html");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->size(), 472u);
    EXPECT_FALSE(context->assets.get("/other.html").has_value());

    EXPECT_EQ(context->permissions.manifests.size(), 11u);
    EXPECT_EQ(context->permissions.grants.allowed.size(), 112u);
}

TEST(BuildAppContext, WindowIconIsTheIconFilesFirstImage) {
    const auto context = build_app_context(AssetTable::embedded());
    ASSERT_TRUE(context.has_value()) << context.error();
    EXPECT_EQ(context->window_icon.width, 16u);
    EXPECT_EQ(context->window_icon.height, 16u);
    EXPECT_EQ(context->window_icon.rgba.size(), 1024u);

    const std::vector<std::uint8_t> ico =
        test::read_file(std::string(KELVO_ICON_DIR) + "/icon.ico");
    const auto from_file = decode_first_ico_image(ico);
    ASSERT_TRUE(from_file.has_value()) << from_file.error();
    EXPECT_EQ(context->window_icon, *from_file);
}

TEST(BuildAppContext, AnAssetThatDoesNotDecompressIsAnError) {
    static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff};
    static const std::array<AssetEntry, 1> entries = {AssetEntry{"/index.html", garbage}};
    const auto context = build_app_context(AssetTable(entries));
    ASSERT_FALSE(context.has_value());
    EXPECT_NE(context.error().find("/index.html"), std::string::npos) << context.error();
}

}  // namespace
}  // namespace kelvo::context
