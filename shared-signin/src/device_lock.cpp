#include "shared-signin/src/device_lock.h"

#include "shared-signin/src/file_io.h"
#include "shared-signin/src/private_dir.h"
#include "shared-signin/src/wall_clock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace kelvo::signin {
namespace {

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

}  // namespace

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_held(std::exchange(other.m_held, false)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        m_path = std::move(other.m_path);
        m_held = std::exchange(other.m_held, false);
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
            // The content is for people looking at the directory; a failure to write it does not
            // matter, since the lock is the file's existence.
            (void)write_file_fully(file.get(), std::to_string(::getpid()) + "\n");
            return DeviceLock(dir / kDeviceLockName);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EEXIST) {
            return std::unexpected(io_failure(std::error_code(errno, std::system_category())));
        }
        if (stale_at(dir_fd->get(), kDeviceLockName, now_unix_100ns()).value_or(false) &&
            ::unlinkat(dir_fd->get(), kDeviceLockName, 0) == 0) {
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
    (void)::unlink(lock.m_path.c_str());
    lock.m_held = false;
}

}  // namespace kelvo::signin
