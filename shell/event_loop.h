#pragma once

// The one way onto the event-loop (main) thread. Window and web-view objects may be touched only
// there; every other thread posts a request. Requests run in the order they were posted.

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <source_location>
#include <string>
#include <type_traits>
#include <variant>

namespace kelvo::shell {

// Marks the calling thread as the event-loop thread and the loop as open for posts. Called by
// the application before the loop runs.
void mark_event_loop_thread();

// Marks the loop as ended: later posts are refused, and every job that was posted and has not run
// is dropped unrun, which breaks the promise of any request waiting for it, so no caller waits
// for a job that can never run. Called on the event-loop thread once the loop has returned.
void mark_event_loop_ended();

// True on the event-loop thread. Any thread.
bool on_event_loop_thread();

// Debug builds stop the program, naming the caller, when this is called off the event-loop
// thread; release builds check nothing. The first statement of every function that may run only
// on the event loop.
void assert_on_event_loop(std::source_location where = std::source_location::current());

// Queues `job` to run on the event-loop thread and returns at once. Jobs posted while the loop
// is not running wait until it runs. Answers false when the job could not be queued (the loop
// has ended). A job that throws is logged; the exception goes no further. Any thread.
bool post_to_event_loop(std::function<void()> job);

// Jobs posted and not yet run or dropped. Any thread; for diagnostics and tests.
std::size_t queued_event_loop_jobs();

// The error texts of send_loop_request.
inline constexpr std::string_view kLoopEndedText = "the event loop has ended";
inline constexpr std::string_view kLoopJobFailedText = "an event-loop job failed";

namespace detail {
void log_failed_loop_job(const std::exception_ptr& error);
}  // namespace detail

// Runs `job` on the event-loop thread and waits for its result; called on the event-loop thread
// it runs `job` directly. Always ends with the job's value or an error text: kLoopEndedText when
// the loop ended before running the job, kLoopJobFailedText when the job threw (the exception is
// logged, never rethrown). Any thread.
template <typename F, typename R = std::invoke_result_t<F>>
std::expected<std::conditional_t<std::is_void_v<R>, std::monostate, R>, std::string>
send_loop_request(F job) {
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    auto run = [&job]() -> Value {
        if constexpr (std::is_void_v<R>) {
            job();
            return Value{};
        } else {
            return job();
        }
    };
    if (on_event_loop_thread()) {
        try {
            return run();
        } catch (...) {
            detail::log_failed_loop_job(std::current_exception());
            return std::unexpected(std::string(kLoopJobFailedText));
        }
    }
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    // The queued job is the promise's only owner, so dropping it unrun breaks the promise. It
    // refers to `job` on this stack: this thread waits below until it has run or been dropped.
    bool posted = post_to_event_loop([promise = std::move(promise), &run] {
        try {
            promise->set_value(run());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    if (!posted) {
        return std::unexpected(std::string(kLoopEndedText));
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The job was dropped unrun because the loop ended.
        return std::unexpected(std::string(kLoopEndedText));
    } catch (...) {
        detail::log_failed_loop_job(std::current_exception());
        return std::unexpected(std::string(kLoopJobFailedText));
    }
}

}  // namespace kelvo::shell
