// The device lock between real processes: a helper process competes for a lock file that this
// process holds or has aged, and many helpers compete with each other.

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/wall_clock.h"

#include "signin_test_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace kelvo::signin::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Attempt {
    std::string outcome;  // "taken", "busy" or "io"
    long long ms = -1;    // how long the acquisition took inside the helper
};

Attempt attempt_in_helper(const std::filesystem::path& dir, milliseconds timeout) {
    HelperRun run = run_helper({"lock", dir.string(), std::to_string(timeout.count())});
    std::istringstream words(run.out);
    Attempt attempt;
    words >> attempt.outcome >> attempt.ms;
    return attempt;
}

// Holds the lock in `dir` with its file aged to `age`.
DeviceLock hold_aged_lock(const std::filesystem::path& dir, std::chrono::nanoseconds age) {
    auto lock = acquire_device_lock(dir, seconds(0));
    EXPECT_TRUE(lock);
    set_modified_time(lock->path(), wall_clock_plus(-age));
    return std::move(*lock);
}

TEST(DeviceLockProcesses, ALiveLockTenSecondsOldIsBusyAfterTheTimeOut) {
    test::TempDir temp;
    DeviceLock held = hold_aged_lock(temp.path(), seconds(10));
    const Attempt attempt = attempt_in_helper(temp.path(), seconds(3));
    EXPECT_EQ(attempt.outcome, "busy");
    EXPECT_GE(attempt.ms, 3000);
    EXPECT_LT(attempt.ms, 4500);
    EXPECT_TRUE(std::filesystem::exists(held.path()));  // nobody took it over
}

TEST(DeviceLockProcesses, ALockNineteenSecondsOldIsTakenOnceItTurnsStale) {
    test::TempDir temp;
    DeviceLock held = hold_aged_lock(temp.path(), seconds(19));
    const Attempt attempt = attempt_in_helper(temp.path(), seconds(3));
    EXPECT_EQ(attempt.outcome, "taken");
    // The file passes 20 s of age about one second into the wait; the next attempt (40 ms
    // later at most) removes it and takes the lock.
    EXPECT_GE(attempt.ms, 800);
    EXPECT_LT(attempt.ms, 2000);
}

TEST(DeviceLockProcesses, AZeroTimeOutMakesOneAttempt) {
    test::TempDir temp;
    DeviceLock held = hold_aged_lock(temp.path(), seconds(0));
    // A second attempt would come only after the pause, so every try that made one takes at
    // least the pause. A loaded machine can slow any one try beyond it, but not every one.
    Attempt fastest;
    for (int i = 0; i < 10 && (fastest.ms < 0 || fastest.ms >= kLockRetryPause.count()); ++i) {
        const Attempt attempt = attempt_in_helper(temp.path(), milliseconds(0));
        ASSERT_EQ(attempt.outcome, "busy");
        if (fastest.ms < 0 || attempt.ms < fastest.ms) {
            fastest = attempt;
        }
    }
    EXPECT_LT(fastest.ms, kLockRetryPause.count());  // no pause, so no second attempt
    release_device_lock(held);
    EXPECT_EQ(attempt_in_helper(temp.path(), milliseconds(0)).outcome, "taken");
}

TEST(DeviceLockProcesses, ALockFileFromTheFutureStaysLive) {
    test::TempDir temp;
    DeviceLock held = hold_aged_lock(temp.path(), -seconds(30));
    EXPECT_EQ(attempt_in_helper(temp.path(), milliseconds(0)).outcome, "busy");
}

TEST(DeviceLockAge, ExactlyTwentySecondsIsLiveAndAHundredNanosecondsMoreIsStale) {
    test::TempDir temp;
    auto lock = acquire_device_lock(temp.path(), seconds(0));
    ASSERT_TRUE(lock);
    // A last-write time with 50 ns below the 100-ns unit: they do not count.
    const std::timespec written{1'700'000'000, 123'456'750};
    set_modified_time(lock->path(), written);
    const std::int64_t written_100ns = 17'000'000'001'234'567;
    ASSERT_EQ(unix_100ns_of(written), written_100ns);

    EXPECT_EQ(is_stale_lock_file(lock->path(), written_100ns + 200'000'000), false);
    EXPECT_EQ(is_stale_lock_file(lock->path(), written_100ns + 200'000'001), true);
    EXPECT_EQ(is_stale_lock_file(lock->path(), written_100ns - 1), false);
    EXPECT_EQ(is_stale_lock_file(temp / "missing", written_100ns), std::nullopt);
}

TEST(DeviceLockProcesses, ThirtyTwoProcessesNeverOverlapUnderTheLock) {
    test::TempDir temp;
    const auto dir = temp / "signin";
    const auto journal = temp / "journal";
    constexpr int kProcesses = 32;
    std::vector<std::thread> starters;
    std::vector<int> statuses(kProcesses, -1);
    for (int i = 0; i < kProcesses; ++i) {
        starters.emplace_back([&, i] {
            statuses[i] = run_helper({"append", dir.string(), journal.string(), std::to_string(i)})
                              .exit_status;
        });
    }
    for (auto& starter : starters) {
        starter.join();
    }
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(statuses[i], 0) << "process " << i;
    }

    auto text = test::read_text_file(journal);
    ASSERT_TRUE(text);
    std::istringstream lines(*text);
    std::vector<bool> seen(kProcesses, false);
    std::string id;
    std::string word;
    int pairs = 0;
    while (lines >> id >> word) {
        ASSERT_EQ(word, "begin") << *text;
        std::string end_id;
        ASSERT_TRUE(lines >> end_id >> word) << *text;
        ASSERT_EQ(end_id, id) << "another process wrote inside the lock:\n" << *text;
        ASSERT_EQ(word, "end");
        const int index = std::stoi(id);
        ASSERT_FALSE(seen[index]);
        seen[index] = true;
        ++pairs;
    }
    EXPECT_EQ(pairs, kProcesses);
    EXPECT_FALSE(std::filesystem::exists(dir / kDeviceLockName));
}

// Checks a journal of "ID begin" / "ID end" lines: every process wrote both, one after the
// other, with nobody else in between.
void expect_no_overlap(const std::filesystem::path& journal, int processes) {
    auto text = test::read_text_file(journal);
    ASSERT_TRUE(text);
    std::istringstream lines(*text);
    std::vector<bool> seen(static_cast<std::size_t>(processes), false);
    std::string id;
    std::string word;
    int pairs = 0;
    while (lines >> id >> word) {
        ASSERT_EQ(word, "begin") << *text;
        std::string end_id;
        ASSERT_TRUE(lines >> end_id >> word) << *text;
        ASSERT_EQ(end_id, id) << "another process wrote inside the lock:\n" << *text;
        ASSERT_EQ(word, "end");
        const auto index = static_cast<std::size_t>(std::stoi(id));
        ASSERT_FALSE(seen[index]);
        seen[index] = true;
        ++pairs;
    }
    EXPECT_EQ(pairs, processes);
}

// Many processes meet a stale lock at the same moment, round after round: exactly one takes it
// over, and no one removes a lock that another has just made or holds.
TEST(DeviceLockProcesses, ManyProcessesTakingOverAStaleLockNeverOverlap) {
    constexpr int kRounds = 12;
    constexpr int kProcesses = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        test::TempDir temp;
        const auto dir = temp / "signin";
        const auto journal = temp / "journal";
        {
            DeviceLock stale = hold_aged_lock(dir, seconds(60));
            // Left behind by a process that ended without releasing it.
            std::filesystem::rename(stale.path(), temp / "kept");
            release_device_lock(stale);
            std::filesystem::rename(temp / "kept", stale.path());
        }
        const auto start =
            std::chrono::duration_cast<milliseconds>(
                std::chrono::system_clock::now().time_since_epoch() + milliseconds(400))
                .count();
        std::vector<std::thread> starters;
        std::vector<int> statuses(kProcesses, -1);
        for (int i = 0; i < kProcesses; ++i) {
            starters.emplace_back([&, i] {
                statuses[i] = run_helper({"append", dir.string(), journal.string(),
                                          std::to_string(i), std::to_string(start)})
                                  .exit_status;
            });
        }
        for (auto& starter : starters) {
            starter.join();
        }
        for (int i = 0; i < kProcesses; ++i) {
            EXPECT_EQ(statuses[i], 0) << "process " << i;
        }
        expect_no_overlap(journal, kProcesses);
        // Nothing is left: no lock, no takeover file, no file moved out of the way.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{});
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

// A holder whose lock was taken over as stale leaves the new holder's lock alone.
TEST(DeviceLockProcesses, ReleasingALockTakenOverLeavesTheNewHoldersLock) {
    test::TempDir temp;
    DeviceLock old_holder = hold_aged_lock(temp.path(), seconds(60));
    auto new_holder = acquire_device_lock(temp.path(), seconds(0));
    ASSERT_TRUE(new_holder);
    release_device_lock(old_holder);
    EXPECT_TRUE(std::filesystem::exists(new_holder->path()));
    EXPECT_EQ(attempt_in_helper(temp.path(), milliseconds(0)).outcome, "busy");
    release_device_lock(*new_holder);
    EXPECT_FALSE(std::filesystem::exists(new_holder->path()));
}

}  // namespace
}  // namespace kelvo::signin::testing
