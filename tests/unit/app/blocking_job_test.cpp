#include "src/signin/blocking_job.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace kelvo::app {
namespace {

TEST(BlockingJob, AnswersTheJobsValueFromAnotherThread) {
    const auto caller = std::this_thread::get_id();
    auto answer = await_blocking_job([caller] { return std::this_thread::get_id() != caller; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);
}

TEST(BlockingJob, AJobThatThrowsAnswersWorker) {
    auto answer = await_blocking_job(
        []() -> std::expected<bool, int> { throw std::runtime_error("the job failed"); });
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "worker");
    // The pool goes on serving jobs.
    auto next = await_blocking_job([] { return 7; });
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 7);
}

}  // namespace
}  // namespace kelvo::app
