// The device lock within one process; the tests with competing processes and aged lock files
// are in the integration tests.

#include "shared-signin/src/device_lock.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace kelvo::signin {
namespace {

using test::TempDir;

TEST(StaleLockRule, StaleOnlyWhenOlderThanTwentySeconds) {
    // Times count units of 100 ns, so 20 seconds are 200,000,000 units. That exact age is still
    // live and one unit more is stale. A time ahead of now is not stale, however far ahead. For
    // INT64_MIN the plain difference from now does not fit in 64 bits, yet the lock must still
    // come out as stale.
    constexpr std::int64_t kNow = 17'000'000'000'000'000;
    struct Case {
        std::string name;
        std::int64_t modified;
        bool stale;
    } cases[] = {
        {"just written", kNow, false},
        {"10 s old", kNow - 100'000'000, false},
        {"exactly 20 s old", kNow - 200'000'000, false},
        {"20 s and 100 ns old", kNow - 200'000'001, true},
        {"an hour old", kNow - 36'000'000'000, true},
        {"written in the future", kNow + 1, false},
        {"far in the future", kNow + 36'000'000'000, false},
        {"at the start of time", INT64_MIN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_stale_lock(kNow, c.modified), c.stale);
    }
}

TEST(DeviceLock, HoldsTheProcessIdUntilReleased) {
    TempDir temp;
    const auto dir = temp / "signin";
    // Nothing in the test creates the directory, so taking the lock has to make it. A wait of zero
    // means the lock is taken at once or not at all.
    auto lock = acquire_device_lock(dir, std::chrono::seconds(0));
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), dir / "device.lock");
    // The file holds the process id in decimal and a line feed.
    EXPECT_EQ(test::read_text_file(lock->path()), std::to_string(::getpid()) + "\n");

    release_device_lock(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));

    // A second release removes nothing, not even a lock that someone else took since.
    auto other = acquire_device_lock(dir, std::chrono::seconds(0));
    ASSERT_TRUE(other);
    // The released guard and the new one name the same path, so release has to go by whether the
    // guard is held and not by whether the file exists.
    release_device_lock(*lock);
    EXPECT_TRUE(std::filesystem::exists(dir / "device.lock"));
}

TEST(DeviceLock, IsBusyWhileHeldAndFreeOnceTheGuardIsDropped) {
    TempDir temp;
    {
        auto first = acquire_device_lock(temp.path(), std::chrono::seconds(0));
        ASSERT_TRUE(first);
        // The lock excludes a second taker within the same process too, not just other processes.
        auto second = acquire_device_lock(temp.path(), std::chrono::seconds(0));
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().kind, LockError::Kind::Busy);
    }
    // The first guard went out of scope without an explicit release, so its destructor must have
    // freed the lock.
    EXPECT_TRUE(acquire_device_lock(temp.path(), std::chrono::seconds(0)));
}

TEST(DeviceLock, FailsWithAnIoErrorWhenTheDirectoryCannotBeMade) {
    TempDir temp;
    ASSERT_TRUE(test::write_text_file(temp / "taken", "a file, not a directory"));
    // One path is the file itself and the other lies below it; neither can become a directory. The
    // failure must be Io, because Busy would suggest that another holder exists.
    for (const auto& dir : {temp / "taken", temp / "taken" / "below"}) {
        SCOPED_TRACE(dir.string());
        auto lock = acquire_device_lock(dir, std::chrono::seconds(0));
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
        EXPECT_FALSE(lock.error().text.empty());
    }
}

TEST(DeviceLock, ALockFileThatCannotBeRemovedStaysLive) {
    TempDir temp;
    // A directory in the lock file's place is as old as can be, but cannot be unlinked.
    std::filesystem::create_directory(temp / "device.lock");
    std::filesystem::last_write_time(temp / "device.lock", std::filesystem::file_time_type::min() +
                                                               std::chrono::hours(24 * 365 * 100));
    // The age makes the entry stale, but the removal fails. The attempt must then end as Busy once
    // the wait is over, neither looping for ever nor reporting that it holds the lock.
    auto lock = acquire_device_lock(temp.path(), std::chrono::milliseconds(100));
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::Busy);
}

}  // namespace
}  // namespace kelvo::signin
