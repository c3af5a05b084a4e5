#pragma once

// The asynchronous run time that page commands run on: a worker pool for command tasks and a
// larger pool for blocking jobs (vault, file and network work). Tasks that need a blocking job's
// result wait on its future; the blocking pool grows on demand, so a waiting task never starves
// the job it waits for.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <type_traits>

namespace kelvo::platform {

// A pool of threads that are started on demand, up to a limit, and end after a while without
// work. Jobs run in the order they were posted. A job that throws is caught and dropped; callers
// that need to see the failure wrap their job (see RunTime::spawn_blocking).
class ThreadPool {
public:
    explicit ThreadPool(std::size_t max_threads);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // The pool must outlive its threads; the shared run time is never destroyed.
    ~ThreadPool();

    void post(std::function<void()> job);

private:
    void worker_loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_max_threads;
    std::size_t m_threads = 0;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// A blocking job that ended by throwing instead of returning.
struct JoinError {
    std::string message;
};

class RunTime {
public:
    RunTime();

    // Runs a command task detached on the worker pool.
    void spawn_task(std::function<void()> task);

    // Runs a blocking job on the blocking pool. The future holds the job's value, or a JoinError
    // when the job threw.
    template <typename F, typename R = std::invoke_result_t<F>>
    std::future<std::expected<R, JoinError>> spawn_blocking(F job) {
        auto promise = std::make_shared<std::promise<std::expected<R, JoinError>>>();
        auto future = promise->get_future();
        m_blocking.post([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                    promise->set_value({});
                } else {
                    promise->set_value(job());
                }
            } catch (const std::exception& e) {
                promise->set_value(std::unexpected(JoinError{e.what()}));
            } catch (...) {
                promise->set_value(std::unexpected(JoinError{"job panicked"}));
            }
        });
        return future;
    }

private:
    ThreadPool m_workers;
    ThreadPool m_blocking;
};

// The process-wide run time, created on first use and kept until the process ends.
RunTime& shared_runtime_handle();

}  // namespace kelvo::platform
