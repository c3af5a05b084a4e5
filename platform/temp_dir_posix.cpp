#include "platform/temp_dir.h"

#include "platform/env.h"

namespace kelvo::platform {

std::filesystem::path system_temp_dir() {
    auto tmpdir = read_env_raw("TMPDIR");
    if (tmpdir && !tmpdir->empty()) {
        return *tmpdir;
    }
    return "/tmp";
}

}  // namespace kelvo::platform
