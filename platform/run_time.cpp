#include "platform/run_time.h"

#include <chrono>
#include <thread>

namespace kelvo::platform {
namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxBlockingThreads = 512;

}  // namespace

ThreadPool::ThreadPool(std::size_t max_threads)
    : m_max_threads(max_threads == 0 ? 1 : max_threads) {}

ThreadPool::~ThreadPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_wake.notify_all();
    // Wait for the workers to leave so that none touches the pool after it is gone.
    m_wake.wait(lock, [this] { return m_threads == 0; });
}

void ThreadPool::post(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (m_idle >= m_jobs.size() || m_threads >= m_max_threads) {
        m_wake.notify_one();
        return;
    }
    ++m_threads;
    std::thread([this] { worker_loop(); }).detach();
}

void ThreadPool::worker_loop() {
    std::unique_lock lock(m_mutex);
    while (true) {
        if (m_jobs.empty()) {
            if (m_stopping) {
                break;
            }
            ++m_idle;
            bool woke = m_wake.wait_for(lock, kIdleTimeout,
                                        [this] { return !m_jobs.empty() || m_stopping; });
            --m_idle;
            if (!woke) {
                break;
            }
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A job's failure is its own; the pool goes on.
        }
        lock.lock();
    }
    --m_threads;
    m_wake.notify_all();
}

RunTime::RunTime()
    : m_workers(std::max<std::size_t>(2, std::thread::hardware_concurrency())),
      m_blocking(kMaxBlockingThreads) {}

void RunTime::spawn_task(std::function<void()> task) {
    m_workers.post(std::move(task));
}

RunTime& shared_runtime_handle() {
    // Never destroyed: detached workers may still run while the process exits.
    static RunTime* runtime = new RunTime();
    return *runtime;
}

}  // namespace kelvo::platform
