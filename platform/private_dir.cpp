/*
 * Opens a directory, creating it on request, and checks owner and mode on the opened descriptor
 * rather than on the path. What the caller gets is thus the very directory that was checked, even
 * if the path is replaced meanwhile.
 */
#include "platform/private_dir.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kelvo::platform {
namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// mkdir -p with mode 0700 for every directory it creates.
std::error_code make_dirs(const std::filesystem::path& dir) {
    // EEXIST is accepted for any kind of entry; a plain file in the way is caught by O_DIRECTORY
    // when open_private_dir opens the path.
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
        return {};
    }
    if (errno != ENOENT) {
        return last_error();
    }
    const auto parent = dir.parent_path();
    // Ends the recursion when there is no higher directory left to create.
    if (parent.empty() || parent == dir) {
        return std::error_code(ENOENT, std::system_category());
    }
    if (auto error = make_dirs(parent)) {
        return error;
    }
    // EEXIST here means someone else created it between the two attempts.
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
        return {};
    }
    return last_error();
}

}  // namespace

std::expected<platform::UniqueFd, std::error_code> open_private_dir(
    const std::filesystem::path& dir, CreateDir create) {
    if (create == CreateDir::Yes) {
        if (auto error = make_dirs(dir)) {
            return std::unexpected(error);
        }
    }
    platform::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const std::error_code error = last_error();
        struct stat st {};
        // A plain file can fail with ENOTDIR too, so lstat tells a link from a file.
        if ((error.value() == ELOOP || error.value() == ENOTDIR) &&
            ::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            return std::unexpected(make_error_code(FileIoError::SymbolicLink));
        }
        return std::unexpected(error);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::unexpected(last_error());
    }
    if (st.st_uid != ::geteuid()) {
        return std::unexpected(make_error_code(FileIoError::NotOwned));
    }
    // Ours, but open to others (made by hand, or by a program with a loose umask): closed to
    // them before anything in it is used.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
        return std::unexpected(last_error());
    }
    return fd;
}

}  // namespace kelvo::platform
