#pragma once

// The application's one resource table, and the hook that frees a web view's resources when its
// window goes. Event-loop thread only.

#include "shell/core/resource_table.h"

namespace kelvo::shell {
class App;
class Window;
}  // namespace kelvo::shell

namespace kelvo::shell::core {

// The table, with the freeing hook installed for `owner`'s window.
ResourceTable& resources_of(App& app, Window& owner);

}  // namespace kelvo::shell::core
