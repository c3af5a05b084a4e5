#pragma once

// Safe access to the sign-in directory: a private directory of the platform layer (see
// platform/private_dir.h), since it may lie in the system's shared temp directory.

#include "platform/private_dir.h"

namespace kelvo::signin {

using platform::CreateDir;
using platform::open_private_dir;

}  // namespace kelvo::signin
