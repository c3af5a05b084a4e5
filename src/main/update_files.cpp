#include "src/main/update_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_io.h"
#include "platform/private_dir.h"
#include "platform/unique_fd.h"

namespace kelvo::app {
namespace {

using platform::CreateDir;
using platform::UniqueFd;

std::error_code last_error() {
    return {errno, std::system_category()};
}

// The update directory, opened. Group and other permissions that an older run or a loose
// umask left on our own directory are taken away again.
std::expected<UniqueFd, std::error_code> open_update_dir(const std::filesystem::path& dir,
                                                         CreateDir create) {
    auto fd = platform::open_private_dir(dir, create);
    if (!fd) {
        return fd;
    }
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        return std::unexpected(last_error());
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd->get(), 0700) != 0) {
        return std::unexpected(last_error());
    }
    return fd;
}

// Opens `name` in the directory without following a link. O_NONBLOCK keeps a planted FIFO from
// blocking the open; regular files ignore it. Anything but a regular file of ours is refused.
std::expected<UniqueFd, std::error_code> open_in_dir(int dir_fd, const std::string& name,
                                                     int flags) {
    UniqueFd fd(::openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd) {
        return std::unexpected(last_error());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::unexpected(last_error());
    }
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(std::error_code(EINVAL, std::system_category()));
    }
    if (st.st_uid != ::geteuid()) {
        return std::unexpected(std::error_code(EPERM, std::system_category()));
    }
    return fd;
}

// The file at `path`, opened through its private directory.
std::expected<UniqueFd, std::error_code> open_update_file(const std::filesystem::path& path,
                                                          int flags) {
    auto dir = open_update_dir(path.parent_path(), CreateDir::No);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    return open_in_dir(dir->get(), path.filename().string(), flags);
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> update_dir() {
    std::error_code error;
    auto temp = std::filesystem::temp_directory_path(error);
    if (error) {
        // The library reports errno values in the generic category; shown as system errors,
        // they carry their number like every other file error here.
        return std::unexpected(std::error_code(error.value(), std::system_category()));
    }
    return temp / "kelvo-update";
}

std::expected<std::filesystem::path, std::error_code> create_update_file(std::string_view name) {
    auto dir_path = update_dir();
    if (!dir_path) {
        return dir_path;
    }
    auto dir = open_update_dir(*dir_path, CreateDir::Yes);
    if (!dir) {
        return std::unexpected(dir.error());
    }
    const std::string file(name);
    auto fd = open_in_dir(dir->get(), file, O_WRONLY | O_CREAT | O_TRUNC);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    return *dir_path / file;
}

std::expected<void, std::error_code> append_update_file(const std::filesystem::path& path,
                                                        std::string_view bytes) {
    auto fd = open_update_file(path, O_WRONLY | O_APPEND);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    // A regular file opened with O_NONBLOCK still blocks on writes as usual, so every write is
    // complete or failed.
    return platform::write_file_fully(fd->get(), bytes);
}

std::expected<std::uint64_t, std::error_code> update_file_size(const std::filesystem::path& path) {
    auto fd = open_update_file(path, O_RDONLY);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) {
        return std::unexpected(last_error());
    }
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::error_code> make_owner_executable(const std::filesystem::path& path) {
    auto fd = open_update_file(path, O_RDONLY);
    if (!fd) {
        return std::unexpected(fd.error());
    }
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || ::fchmod(fd->get(), (st.st_mode & 07777) | S_IXUSR) != 0) {
        return std::unexpected(last_error());
    }
    return {};
}

}  // namespace kelvo::app
