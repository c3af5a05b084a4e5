#include "shell/event_loop.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace kelvo::shell {
namespace {

std::atomic<std::thread::id> g_loop_thread{};
std::atomic<bool> g_loop_ended{false};

gboolean run_job(gpointer data) {
    auto* job = static_cast<std::function<void()>*>(data);
    try {
        (*job)();
    } catch (...) {
        // A job's exception must not unwind through GLib's C frames.
        g_critical("kelvo: an event-loop job threw; it was dropped");
    }
    return G_SOURCE_REMOVE;
}

void free_job(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_event_loop_thread() {
    g_loop_thread = std::this_thread::get_id();
}

bool on_event_loop_thread() {
    return g_loop_thread.load() == std::this_thread::get_id();
}

void mark_event_loop_ended() {
    g_loop_ended = true;
}

bool post_to_event_loop(std::function<void()> job) {
    if (!job || g_loop_ended) {
        return false;
    }
    auto* boxed = new std::function<void()>(std::move(job));
    // The destroy notify frees the job also when the source never runs (the loop ended), which
    // breaks any promise the job held, so a waiting caller wakes up.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, boxed, free_job);
    return true;
}

}  // namespace kelvo::shell
