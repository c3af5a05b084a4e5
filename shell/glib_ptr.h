#pragma once

// The platform's owning GLib handles under the shell's own names.

#include "platform/glib_ptr.h"

namespace kelvo::shell {

using platform::GCharPtr;
using platform::GErrorPtr;
using platform::GFreeDeleter;
using platform::GObjectPtr;

}  // namespace kelvo::shell
