#include "platform/run_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>

namespace kelvo::platform {
namespace {

TEST(RunTime, BlockingJobValueAndThrowingJobIsJoinError) {
    auto& rt = shared_runtime_handle();
    EXPECT_EQ(rt.spawn_blocking([] { return 42; }).get(), 42);
    auto failed = rt.spawn_blocking([]() -> int { throw std::runtime_error("boom"); }).get();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message, "boom");
}

TEST(RunTime, TasksWaitingOnBlockingJobsDoNotStarve) {
    // More tasks than workers, each waiting for a blocking job: the blocking pool must grow.
    auto& rt = shared_runtime_handle();
    constexpr int kTasks = 64;
    std::latch done(kTasks);
    std::atomic<int> sum = 0;
    for (int i = 0; i < kTasks; ++i) {
        rt.spawn_task([&, i] {
            sum += *rt.spawn_blocking([i] { return i; }).get();
            done.count_down();
        });
    }
    done.wait();
    EXPECT_EQ(sum.load(), kTasks * (kTasks - 1) / 2);
}

}  // namespace
}  // namespace kelvo::platform
