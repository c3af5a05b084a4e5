#pragma once

// The one handler through which every application command of a page reaches the program's code.

#include "shell/page_request.h"

namespace kelvo::app {

// Takes a page request that passed the grant check. Answers true when the name is one of the
// program's commands (the request is answered, or its task started); false when it is not, and
// the shell answers "Command <name> not found".
bool dispatch_command(shell::PageRequest request);

// Whether `name` is one of the program's commands: the name matching dispatch_command does first.
// No allocation.
bool is_app_command(std::string_view name);

}  // namespace kelvo::app
