#pragma once

// Directories and files in the user's own data folders that only the user may read: the web
// view's cookie store and storage hold the panel's session.
//
// All functions work on the calling thread with plain system calls and may be called from any
// thread.

#include <expected>
#include <string>

namespace kelvo::platform {

// Makes `path` a directory that only its owner can enter. Missing parents are created with mode
// 0700 (existing parents are left as they are); the directory itself is created with mode 0700,
// or, when it exists, loses every group and other permission. Fails, with a text naming the
// path and the reason, when the path or a parent cannot be created, is not a directory, or the
// directory belongs to another user.
std::expected<void, std::string> make_private_dir(const std::string& path);

// Makes `path` a regular file readable and writable by its owner only: created empty with mode
// 0600 when missing, otherwise kept with its contents and made 0600. Never follows a symbolic
// link at `path`. Fails when the file cannot be opened or created, is not a regular file, or
// belongs to another user.
std::expected<void, std::string> make_private_file(const std::string& path);

// Takes every group and other permission away from the files and directories below `root`
// (not following symbolic links), so that what a library wrote there with its own default modes
// becomes private. Entries that vanish meanwhile or belong to another user are skipped. Answers
// how many entries it changed.
int restrict_tree(const std::string& root);

}  // namespace kelvo::platform
