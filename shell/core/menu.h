#pragma once

// Menus as other groups (the tray icon) use them. Event-loop thread only.

#include <cstdint>
#include <memory>

#include "shell/core/args.h"
#include "shell/core/menu_node.h"

namespace kelvo::shell::core {

// The menu (kind "menu" or "submenu") `rid` of the calling web view; fails with "resource id
// <rid> not found" or "resource id <rid> is not a menu".
Arg<std::shared_ptr<MenuNode>> menu_resource(CoreCall& call, std::uint64_t rid);

}  // namespace kelvo::shell::core
