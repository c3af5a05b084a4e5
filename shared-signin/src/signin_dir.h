#pragma once

// The sign-in directory that the platform's desktop apps of one user share for "device.lock"
// and "signed-out-at".

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvo::signin {

// The directory, derived from the environment afresh at every call (nothing is cached):
//  - KELVO_SIGNIN_DIR when it is set and not empty, unchanged;
//  - else "kelvo-signin-<8 hex digits>" in XDG_RUNTIME_DIR when that is set and not empty, or in
//    the system temp directory (platform/temp_dir.h).
// The digits name the user by HOME (signin_dir_name). It only computes the path: the directory
// is created by whoever writes into it. Never fails. Any thread.
std::filesystem::path signin_dir();

// "kelvo-signin-" and the low 32 bits of the 64-bit FNV-1a hash of `home`'s bytes, as eight
// lowercase hexadecimal digits.
std::string signin_dir_name(std::string_view home);

}  // namespace kelvo::signin
