#include "shared-signin/src/device_lock.h"

#include "shared-signin/src/file_io.h"
#include "shared-signin/src/private_dir.h"
#include "shared-signin/src/wall_clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

namespace kelvo::signin {
namespace {

// The name of the file whose creation makes a process the only one that may take over a stale
// lock at this moment. It lives for a few system calls.
constexpr char kTakeoverName[] = "device.lock.takeover";

std::optional<bool> stale_at(int dir_fd, const char* name, std::int64_t now_100ns) {
    struct stat st {};
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return is_stale_lock(now_100ns, unix_100ns_of(st.st_mtim));
}

LockError io_failure(const std::error_code& error) {
    return LockError{LockError::Kind::Io, io_error_text(error)};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<LockFileIdentity> identity_at(int dir_fd, const char* name, int flags = 0) {
    struct statx st {};
    if (::statx(dir_fd, name, AT_SYMLINK_NOFOLLOW | flags, STATX_INO | STATX_BTIME, &st) != 0) {
        return std::nullopt;
    }
    LockFileIdentity id;
    id.device = (static_cast<std::uint64_t>(st.stx_dev_major) << 32) | st.stx_dev_minor;
    id.inode = st.stx_ino;
    if ((st.stx_mask & STATX_BTIME) != 0) {
        id.has_birth = true;
        id.birth_sec = st.stx_btime.tv_sec;
        id.birth_nsec = st.stx_btime.tv_nsec;
    }
    return id;
}

// The same file, unchanged since `a` was read: a file made later may reuse the inode number,
// never also the last-write time of an old one.
bool same_unchanged_file(const struct stat& a, const struct stat& b) {
    return same_file(a, b) && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A name of this process's own in the directory, for a file that it has moved out of the way.
std::string private_name(const char* what) {
    static std::atomic<unsigned> counter{0};
    return std::string(kDeviceLockName) + "." + what + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1));
}

// Moves the lock file out of the way and removes it when it is still the expected file (`is_it`
// of the moved name); otherwise, or when it cannot be removed, puts it back, unless another lock
// file has been made meanwhile. Answers whether the expected file was removed.
template <typename IsIt>
bool remove_lock_file_if(int dir_fd, const char* what, IsIt is_it) {
    const std::string moved = private_name(what);
    if (::renameat(dir_fd, kDeviceLockName, dir_fd, moved.c_str()) != 0) {
        return false;
    }
    if (is_it(moved.c_str()) && ::unlinkat(dir_fd, moved.c_str(), 0) == 0) {
        return true;
    }
    // Another holder's lock: it goes back where it was, and never over a newer one.
    if (::renameat2(dir_fd, moved.c_str(), dir_fd, kDeviceLockName, RENAME_NOREPLACE) != 0) {
        (void)::unlinkat(dir_fd, moved.c_str(), 0);
    }
    return false;
}

// Removes the lock file when it is stale. Only one process at a time takes over (the one that
// made the takeover file), and it removes only the very file whose age it read: the file is moved
// to a name of its own first, then compared. Answers whether the stale file was removed, or the
// lock file changed meanwhile; either way the caller tries again at once.
bool take_over_stale_lock(int dir_fd) {
    const std::int64_t now = now_unix_100ns();
    struct stat seen {};
    if (::fstatat(dir_fd, kDeviceLockName, &seen, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(seen.st_mode) || !is_stale_lock(now, unix_100ns_of(seen.st_mtim))) {
        return false;
    }
    platform::UniqueFd takeover(::openat(
        dir_fd, kTakeoverName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!takeover) {
        // Another process is taking over right now. A takeover file that stays means that its
        // maker ended half-way; once it is stale it is removed, and the next round goes on.
        if (errno == EEXIST && stale_at(dir_fd, kTakeoverName, now).value_or(false)) {
            (void)::unlinkat(dir_fd, kTakeoverName, 0);
        }
        return false;
    }
    struct stat current {};
    const bool changed = ::fstatat(dir_fd, kDeviceLockName, &current, AT_SYMLINK_NOFOLLOW) != 0 ||
                         !same_unchanged_file(seen, current);
    const bool removed = !changed && remove_lock_file_if(dir_fd, "stale", [&](const char* name) {
        struct stat moved {};
        return ::fstatat(dir_fd, name, &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
               same_unchanged_file(seen, moved);
    });
    (void)::unlinkat(dir_fd, kTakeoverName, 0);
    return changed || removed;
}

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_held(std::exchange(other.m_held, false)),
      m_identity(other.m_identity) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        m_path = std::move(other.m_path);
        m_held = std::exchange(other.m_held, false);
        m_identity = other.m_identity;
    }
    return *this;
}

DeviceLock::~DeviceLock() {
    release_device_lock(*this);
}

bool is_stale_lock(std::int64_t now_100ns, std::int64_t modified_100ns) {
    if (now_100ns < modified_100ns) {
        return false;
    }
    // Both values are 64-bit file times; their difference fits unless the clock is absurd, in
    // which case the lock is as stale as a lock can be.
    std::int64_t age = 0;
    if (__builtin_sub_overflow(now_100ns, modified_100ns, &age)) {
        return true;
    }
    return age > kStaleLockAge100ns;
}

std::optional<bool> is_stale_lock_file(const std::filesystem::path& lock_file,
                                       std::int64_t now_100ns) {
    return stale_at(AT_FDCWD, lock_file.c_str(), now_100ns);
}

std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::nanoseconds timeout) {
    auto dir_fd = open_private_dir(dir, CreateDir::Yes);
    if (!dir_fd) {
        return std::unexpected(io_failure(dir_fd.error()));
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        platform::UniqueFd file(::openat(dir_fd->get(), kDeviceLockName,
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                         0600));
        if (file) {
            auto made = identity_at(file.get(), "", AT_EMPTY_PATH);
            if (!made) {
                const std::error_code error(errno, std::system_category());
                (void)::unlinkat(dir_fd->get(), kDeviceLockName, 0);
                return std::unexpected(io_failure(error));
            }
            // The content is for people looking at the directory; a failure to write it does not
            // matter, since the lock is the file's existence.
            (void)write_file_fully(file.get(), std::to_string(::getpid()) + "\n");
            return DeviceLock(dir / kDeviceLockName, *made);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EEXIST) {
            return std::unexpected(io_failure(std::error_code(errno, std::system_category())));
        }
        if (take_over_stale_lock(dir_fd->get())) {
            continue;  // taken over at once, without a pause and without the time-out
        }
        if (std::chrono::steady_clock::now() - start >= timeout) {
            return std::unexpected(LockError{LockError::Kind::Busy, {}});
        }
        std::this_thread::sleep_for(kLockRetryPause);
    }
}

void release_device_lock(DeviceLock& lock) {
    if (!lock.m_held) {
        return;
    }
    lock.m_held = false;
    platform::UniqueFd dir_fd(
        ::open(lock.m_path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir_fd) {
        return;
    }
    const auto ours = lock.m_identity;
    if (identity_at(dir_fd.get(), kDeviceLockName) != ours) {
        return;  // taken over as stale: the file there now is another holder's
    }
    (void)remove_lock_file_if(dir_fd.get(), "released", [&](const char* name) {
        return identity_at(dir_fd.get(), name) == ours;
    });
}

}  // namespace kelvo::signin
