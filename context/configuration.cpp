#include "context/configuration.h"

#include "kelvo/build_config.h"

namespace kelvo::context {

AppConfiguration app_configuration() {
    AppConfiguration config;
    config.product_name = kProductName;
    config.version = kVersionText;
    config.identifier = std::string(build::kReverseDomain) + std::string(kIdentifierSuffix);
    config.global_script_interface = true;
    config.frontend_dist = "../dist-stub";
    config.bundle.icons = {
        "../desktop-icons/32x32.png",      "../desktop-icons/128x128.png",
        "../desktop-icons/128x128@2x.png", "../desktop-icons/icon.png",
        "../desktop-icons/icon.ico",
    };
    // Everything else keeps its default: no declared windows, no content security policy, no
    // frozen prototypes, asset protocol off, direct page pattern, no inline capabilities, no extra
    // headers, no tray icon, no development address, no fixed WebView2 runtime, no plugins.
    return config;
}

}  // namespace kelvo::context
