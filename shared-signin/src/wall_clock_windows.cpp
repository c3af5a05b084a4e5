// The wall clock through the system's precise file time: 100-nanosecond intervals since
// 1601-01-01 UTC, the same units the platform's other apps stamp their files with.

#include "shared-signin/src/wall_clock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace kelvo::signin {
namespace {

// 1970-01-01 in file-time intervals.
constexpr std::int64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;

}  // namespace

std::int64_t now_unix_100ns() {
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const auto intervals = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    return intervals - kUnixEpochAsFileTime;
}

}  // namespace kelvo::signin
