#include "context/app_context.h"

#include "context/embedded_files.h"

namespace kelvo::context {

std::expected<AppContext, std::string> build_app_context(AssetTable assets) {
    const auto fail = [](const std::string& why) {
        return std::unexpected("invalid built-in application context: " + why);
    };
    AppConfiguration configuration = app_configuration();

    auto package = make_package_record(configuration);
    if (!package) {
        return fail(package.error());
    }
    if (auto verified = assets.verify(); !verified) {
        return fail(verified.error());
    }
    auto icon = decode_first_ico_image(embedded::application_icon_ico());
    if (!icon) {
        return fail("window icon: " + icon.error());
    }
    auto permissions = build_command_permission_table();
    if (!permissions) {
        return fail(permissions.error());
    }

    AppContext context{
        .configuration = std::move(configuration),
        .assets = assets,
        .window_icon = std::move(*icon),
        .dock_icon = std::nullopt,
        .tray_icon = std::nullopt,
        .package = std::move(*package),
        .page_pattern = PagePattern::Direct,
        .permissions = std::move(*permissions),
        .global_page_scripts = {},
    };
    context.global_page_scripts.shell_interface = context.configuration.global_script_interface;
    return context;
}

}  // namespace kelvo::context
