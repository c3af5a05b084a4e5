#pragma once

// The device lock: a file "device.lock" in the sign-in directory that exists while one process
// of the platform's desktop apps changes the shared record. Creating a file that must not exist
// yet succeeds for one process only, which makes it the lock between processes and threads.
//
// The lock's age is the file's last-write time, set when it is created and never refreshed. A
// lock file older than 20 seconds is stale: a process that ended without releasing left it, and
// the next process that tries removes it and takes the lock. A holder that keeps the lock longer
// than 20 seconds can therefore lose it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvo::signin {

// The name of the lock file in the sign-in directory.
inline constexpr char kDeviceLockName[] = "device.lock";

// A lock file older than this, in 100-nanosecond units, is stale (exactly 20 s is not).
inline constexpr std::int64_t kStaleLockAge100ns = 200'000'000;

// The pause between two attempts while the lock is taken.
inline constexpr std::chrono::milliseconds kLockRetryPause{40};

struct LockError;

// What tells one lock file from another made later in its place (possibly at the same inode):
// the file system's birth time where it keeps one. The last-write time is no help here: it is the
// lock's age, and may be set.
struct LockFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool has_birth = false;
    std::int64_t birth_sec = 0;
    std::uint32_t birth_nsec = 0;

    friend bool operator==(const LockFileIdentity&, const LockFileIdentity&) = default;
};

// The guard of a taken lock. Dropping it releases the lock when that has not happened yet.
class DeviceLock {
public:
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::filesystem::path& path() const { return m_path; }
    bool held() const { return m_held; }

private:
    friend std::expected<DeviceLock, LockError> acquire_device_lock(
        const std::filesystem::path& dir, std::chrono::nanoseconds timeout);
    friend void release_device_lock(DeviceLock& lock);
    DeviceLock(std::filesystem::path path, LockFileIdentity identity)
        : m_path(std::move(path)), m_held(true), m_identity(identity) {}

    std::filesystem::path m_path;
    bool m_held = false;
    // The file this holder made: only that file is removed on release.
    LockFileIdentity m_identity;
};

struct LockError {
    enum class Kind : std::uint8_t {
        Busy,  // the lock stayed taken until the time-out
        Io,    // the directory or the file could not be made; `text` says why
    };
    Kind kind = Kind::Busy;
    std::string text;
};

// Takes the lock in `dir`, creating the directory and its parents first (see private_dir.h for
// the checks made on it). Tries at once and then every 40 ms until `timeout` has passed since the
// start; at least one attempt is made, also with a zero time-out. A stale lock file is removed
// and the attempt repeated at once. A lock file whose age cannot be read, or that cannot be
// removed, counts as live. The new file holds this process's id and a line feed.
//
// Taking over is atomic: one process at a time may take over (the one that creates
// "device.lock.takeover" beside the lock, for a few system calls), and it moves the stale file to
// a name of its own and removes it only when it is the very file whose age it read. So two
// processes never both take over the same stale lock, and none removes a lock just made.
//
// Blocks the calling thread for up to `timeout`; any thread. Every caller of the sign-in passes
// 3 seconds.
std::expected<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                         std::chrono::nanoseconds timeout);

// Removes the lock file of a held lock when it is still the file this holder made, ignoring any
// failure, and clears the held flag; a second release does nothing. A holder whose lock was
// taken over as stale leaves the new holder's file alone.
void release_device_lock(DeviceLock& lock);

// The stale rule: the lock file written at `modified_100ns` is stale at `now_100ns` when now is
// not earlier than it and the difference exceeds kStaleLockAge100ns. A file time in the future
// keeps the lock live until the clock has passed it by more than 20 seconds.
bool is_stale_lock(std::int64_t now_100ns, std::int64_t modified_100ns);

// The stale rule applied to the lock file at `lock_file` (not following a link), with its
// last-write time in nanoseconds taken in 100-nanosecond units. Nothing when the file's times
// cannot be read.
std::optional<bool> is_stale_lock_file(const std::filesystem::path& lock_file,
                                       std::int64_t now_100ns);

}  // namespace kelvo::signin
