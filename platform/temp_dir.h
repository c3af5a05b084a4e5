#pragma once

// The system's directory for temporary files.

#include <filesystem>

namespace kelvo::platform {

// On Windows the user's temp directory as GetTempPathW answers it (TMP, TEMP, USERPROFILE or
// the Windows directory, in that order). Elsewhere TMPDIR when it is set and not empty, else
// "/tmp". Nothing is checked or created. Any thread.
std::filesystem::path system_temp_dir();

}  // namespace kelvo::platform
