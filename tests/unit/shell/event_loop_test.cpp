#include "shell/event_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kelvo::shell {
namespace {

using namespace std::chrono_literals;

// Owns the event loop for one test: the test's thread is the loop thread, and the loop is a GLib
// main loop on the default context, where posted jobs run.
class EventLoop : public testing::Test {
protected:
    void SetUp() override {
        mark_event_loop_thread();
        m_loop = g_main_loop_new(nullptr, FALSE);
    }
    void TearDown() override {
        mark_event_loop_ended();
        g_main_loop_unref(m_loop);
    }

    // Runs the loop until `done` holds, checking between jobs; false when it does not hold in
    // time.
    template <typename F>
    bool run_until(F done, std::chrono::seconds limit = 20s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Waits, without running the loop, until `count` jobs are queued.
    static bool wait_for_queued(std::size_t count) {
        auto end = std::chrono::steady_clock::now() + 20s;
        while (queued_event_loop_jobs() < count) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    GMainLoop* m_loop = nullptr;
};

TEST_F(EventLoop, RequestsFromWorkersAnswerValuesInOrder) {
    std::vector<int> order;
    std::expected<int, std::string> answer = std::unexpected("unset");
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        (void)send_loop_request([&] { order.push_back(1); });
        answer = send_loop_request([&] {
            order.push_back(2);
            return 42;
        });
        finished = true;
    });
    ASSERT_TRUE(run_until([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(EventLoop, AThrowingJobAnswersAnErrorOnAndOffTheLoop) {
    auto throwing = []() -> int { throw std::runtime_error("boom"); };
    // On the loop thread the job runs directly.
    EXPECT_EQ(send_loop_request(throwing), std::unexpected(std::string(kLoopJobFailedText)));

    std::expected<int, std::string> answer = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        answer = send_loop_request(throwing);
        finished = true;
    });
    ASSERT_TRUE(run_until([&] { return finished.load(); }));
    worker.join();
    EXPECT_EQ(answer, std::unexpected(std::string(kLoopJobFailedText)));

    // The loop goes on serving requests.
    std::expected<int, std::string> next = 0;
    finished = false;
    std::thread again([&] {
        next = send_loop_request([] { return 7; });
        finished = true;
    });
    ASSERT_TRUE(run_until([&] { return finished.load(); }));
    again.join();
    EXPECT_EQ(next, 7);
}

TEST_F(EventLoop, AJobQueuedWhenTheLoopEndsIsBrokenNotLeftWaiting) {
    bool ran = false;
    std::expected<std::monostate, std::string> answer = std::monostate{};
    std::thread worker([&] { answer = send_loop_request([&] { ran = true; }); });
    // The request is queued; the loop ends before it runs it.
    ASSERT_TRUE(wait_for_queued(1));
    mark_event_loop_ended();
    worker.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(answer, std::unexpected(std::string(kLoopEndedText)));
    EXPECT_EQ(queued_event_loop_jobs(), 0u);

    // Posts after the end are refused and requests answer at once.
    EXPECT_FALSE(post_to_event_loop([] {}));
    std::thread late([&] { answer = send_loop_request([&] { ran = true; }); });
    late.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(answer, std::unexpected(std::string(kLoopEndedText)));

    // Iterating the context afterwards runs nothing that was dropped.
    for (int i = 0; i < 10; ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_FALSE(ran);
}

TEST_F(EventLoop, AJobThatEndsTheLoopBreaksTheOnesBehindIt) {
    // The first job ends the loop as the application's exit does; a request queued behind it
    // must not wait for ever.
    ASSERT_TRUE(post_to_event_loop([this] { g_main_loop_quit(m_loop); }));
    std::expected<int, std::string> answer = 0;
    std::thread worker([&] { answer = send_loop_request([] { return 1; }); });
    ASSERT_TRUE(wait_for_queued(2));
    g_main_loop_run(m_loop);
    mark_event_loop_ended();
    worker.join();
    EXPECT_EQ(answer, std::unexpected(std::string(kLoopEndedText)));
}

#ifndef NDEBUG
TEST(EventLoopThreadCheck, StopsTheProgramOffTheLoopInDebugBuilds) {
    mark_event_loop_thread();
    assert_on_event_loop();  // the loop thread passes
    EXPECT_DEATH(std::thread([] { assert_on_event_loop(); }).join(),
                 "called off the event-loop thread");
    mark_event_loop_ended();
}
#endif

}  // namespace
}  // namespace kelvo::shell
