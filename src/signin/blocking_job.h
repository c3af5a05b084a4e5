#pragma once

// How a sign-in command task waits for its one blocking job.

#include <expected>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/run_time.h"

namespace kelvo::app {

// The answer of a command whose blocking job ended without a result.
inline constexpr char kJobFailed[] = "worker";

// Runs `job` on the shared run time's blocking pool and waits for it on the calling thread (a
// worker of the run time, never the event-loop thread): the job's value, or "worker" when the job
// ended by throwing.
template <typename Job>
std::expected<std::invoke_result_t<Job>, std::string> await_blocking_job(Job job) {
    auto joined = platform::shared_runtime_handle().spawn_blocking(std::move(job)).get();
    if (!joined) {
        return std::unexpected(std::string(kJobFailed));
    }
    return std::move(*joined);
}

}  // namespace kelvo::app
