#pragma once

// The file routines of the sign-in files; they live in the platform layer, which the update
// download shares.

#include "platform/file_io.h"

namespace kelvo::signin {

using platform::file_io_category;
using platform::FileIoError;
using platform::io_error_text;
using platform::make_error_code;
using platform::write_file_fully;

}  // namespace kelvo::signin
