#pragma once

// Page listeners, shared by the event group and the application's listener commands.

#include <string_view>

#include "shell/core/core.h"

namespace kelvo::shell::core {

// Registers the listener named by the `event` key and the id under `id_key` for the calling
// page; answers the id.
Reply add_page_listener(CoreCall& call, std::string_view id_key);
// Removes it; when it was the event's last listener the shell stops delivering the event.
Reply remove_page_listener(CoreCall& call, std::string_view id_key);

}  // namespace kelvo::shell::core
