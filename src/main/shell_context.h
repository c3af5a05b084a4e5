#pragma once

// What the shell needs of the application context: names, the local pages, the window icon and
// the grant check over the context's permission table.

#include "context/app_context.h"
#include "shell/app.h"

namespace kelvo::app {

// Moves the context into the shell's form. The permission table and the assets are kept alive by
// the closures that read them.
shell::ShellContext make_shell_context(context::AppContext app_context);

}  // namespace kelvo::app
