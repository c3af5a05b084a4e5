#pragma once

// The fixed script that follows the page globals in every init script: the speech bridge, two
// line feeds, and the launcher guard, each a function that runs at once and leaks no names into
// the page except its documented globals. Its source is desktop_bridge.js in this folder; the
// build embeds it and writes the platform's domain from the build configuration into it.

#include <string_view>

namespace kelvo::app {

// UTF-8 JavaScript text, constant for the whole build.
extern const std::string_view DESKTOP_BRIDGE_SCRIPT;

}  // namespace kelvo::app
