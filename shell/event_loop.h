#pragma once

// The one way onto the event-loop (main) thread. Window and web-view objects may be touched only
// there; every other thread posts a request. Requests run in the order they were posted.

#include <functional>
#include <future>
#include <optional>
#include <type_traits>
#include <variant>

namespace kelvo::shell {

// Marks the calling thread as the event-loop thread. Called once by the application before the
// loop runs.
void mark_event_loop_thread();

// Marks the loop as ended: later posts are refused, so no caller waits for a job that can never
// run.
void mark_event_loop_ended();

// True on the event-loop thread.
bool on_event_loop_thread();

// Queues `job` to run on the event-loop thread and returns at once. Jobs posted while the loop
// is not running wait until it runs. Answers false when the job could not be queued.
bool post_to_event_loop(std::function<void()> job);

// Runs `job` on the event-loop thread and waits for its result. Called on the event-loop thread
// it runs `job` directly. Answers nothing when the event loop has ended before running it.
template <typename F, typename R = std::invoke_result_t<F>>
std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> send_loop_request(F job) {
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    if (on_event_loop_thread()) {
        if constexpr (std::is_void_v<R>) {
            job();
            return Value{};
        } else {
            return job();
        }
    }
    auto promise = std::make_shared<std::promise<Value>>();
    auto future = promise->get_future();
    bool posted = post_to_event_loop([promise, job = std::move(job)]() mutable {
        if constexpr (std::is_void_v<R>) {
            job();
            promise->set_value(Value{});
        } else {
            promise->set_value(job());
        }
    });
    if (!posted) {
        return std::nullopt;
    }
    try {
        return future.get();
    } catch (const std::future_error&) {
        // The job was dropped unrun because the loop ended.
        return std::nullopt;
    }
}

}  // namespace kelvo::shell
