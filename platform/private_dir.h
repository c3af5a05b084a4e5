#pragma once

// Private directories under a directory that other users may write to.
//
// The sign-in directory and the update directory may lie in the system's temp directory, which
// every user of the machine may write to. So such a directory is created with mode 0700, it is
// refused when it is a symbolic link or belongs to another user, and the files in it are reached
// through the opened directory without following links: another user can neither read the files
// nor plant a directory or link of their own in our place.

#include "platform/unique_fd.h"

#include <expected>
#include <filesystem>
#include <system_error>

namespace kelvo::platform {

enum class CreateDir : bool { No, Yes };

// The directory opened for use with the *at() calls. With CreateDir::Yes, the directory and its
// missing parents are created first (mode 0700; existing ones are fine). A directory of ours
// that group or others may use is changed to mode 0700 first. Fails with the system's error (a
// file in the way, no permission, no such directory, a mode that cannot be changed),
// FileIoError::SymbolicLink or FileIoError::NotOwned. Any thread.
std::expected<UniqueFd, std::error_code> open_private_dir(const std::filesystem::path& dir,
                                                          CreateDir create);

}  // namespace kelvo::platform
