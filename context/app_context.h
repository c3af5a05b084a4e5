#pragma once

// The application context: the one record the program hands to the web-view shell when it builds
// the application. Everything in it is fixed when the program is built; nothing is read from a
// file and nothing changes it after it is built.

#include <expected>
#include <optional>
#include <string>

#include "context/asset_table.h"
#include "context/command_permissions.h"
#include "context/configuration.h"
#include "context/package_record.h"
#include "context/window_icon.h"

namespace kelvo::context {

// The scripts the shell places in every page, local or remote, before the page's own. There is
// exactly one, the shell's own global script interface, whose text comes with the shell; the
// context only says that the shell must place it (because the configuration turns the global
// script interface on). It gives pages the shell's invoke function and event subscription, and
// the application's bridge script calls commands through it.
struct GlobalPageScripts {
    bool shell_interface = false;
};

struct AppContext {
    AppConfiguration configuration;
    AssetTable assets;
    // 16 x 16 RGBA, the first image of the application icon file.
    RgbaImage window_icon;
    std::optional<RgbaImage> dock_icon;
    std::optional<RgbaImage> tray_icon;
    PackageRecord package;
    PagePattern page_pattern = PagePattern::Direct;
    CommandPermissionTable permissions;
    GlobalPageScripts global_page_scripts;
};

// Builds the context around the given asset table. It has no side effects and reads no file.
//
// It fails only when a built-in value is invalid: a version text that is not a semantic version,
// a window glob or address pattern that does not compile, an embedded asset that does not
// decompress, or an icon file whose first image cannot be decoded. Such a failure is a fault of
// the build, not of the machine: main runs this on the context thread and, on an error, prints
// that the generated context panicked during creation and ends the process with exit code 101.
// No partial context is ever returned.
std::expected<AppContext, std::string> build_app_context(AssetTable assets);

}  // namespace kelvo::context
