#include "shell/event_loop.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace kelvo::shell {
namespace {

std::atomic<std::thread::id> g_loop_thread{};

// Posted jobs wait in one queue that one idle source drains, one job per dispatch, so that jobs
// run in the order they were posted and other sources get their turn between them. The queue is
// ours rather than GLib's so that the loop's end can drop what never ran.
struct JobQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    guint source = 0;  // the draining idle source, 0 when none is attached
    bool ended = false;
};

JobQueue& queue() {
    static JobQueue* q = new JobQueue;  // lives until the process ends; workers may still post
    return *q;
}

gboolean run_next_job(gpointer) {
    JobQueue& q = queue();
    std::function<void()> job;
    bool more = false;
    {
        std::lock_guard lock(q.mutex);
        if (!q.jobs.empty()) {
            job = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        more = !q.jobs.empty();
        if (!more) {
            q.source = 0;
        }
    }
    if (job) {
        try {
            job();
        } catch (...) {
            // A job's exception must not unwind through GLib's C frames.
            detail::log_failed_loop_job(std::current_exception());
        }
    }
    return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

namespace detail {

void log_failed_loop_job(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        g_critical("kelvo: an event-loop job threw: %s", e.what());
    } catch (...) {
        g_critical("kelvo: an event-loop job threw");
    }
}

}  // namespace detail

void mark_event_loop_thread() {
    g_loop_thread = std::this_thread::get_id();
    JobQueue& q = queue();
    std::lock_guard lock(q.mutex);
    q.ended = false;
}

bool on_event_loop_thread() {
    return g_loop_thread.load() == std::this_thread::get_id();
}

void assert_on_event_loop(std::source_location where) {
#ifndef NDEBUG
    if (!on_event_loop_thread()) {
        std::fprintf(stderr, "kelvo: %s (%s:%u) called off the event-loop thread\n",
                     where.function_name(), where.file_name(), where.line());
        std::abort();
    }
#else
    (void)where;
#endif
}

void mark_event_loop_ended() {
    JobQueue& q = queue();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(q.mutex);
        q.ended = true;
        dropped.swap(q.jobs);
        if (q.source != 0) {
            g_source_remove(q.source);
            q.source = 0;
        }
    }
    // Destroying the jobs outside the lock breaks the promises they hold and wakes their callers.
    dropped.clear();
}

bool post_to_event_loop(std::function<void()> job) {
    if (!job) {
        return false;
    }
    JobQueue& q = queue();
    std::lock_guard lock(q.mutex);
    if (q.ended) {
        return false;
    }
    q.jobs.push_back(std::move(job));
    if (q.source == 0) {
        q.source = g_idle_add_full(G_PRIORITY_DEFAULT, run_next_job, nullptr, nullptr);
    }
    return true;
}

std::size_t queued_event_loop_jobs() {
    JobQueue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.jobs.size();
}

}  // namespace kelvo::shell
