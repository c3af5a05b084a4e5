#include "shared-signin/src/wall_clock.h"

#include <limits>

namespace kelvo::signin {

std::int64_t unix_100ns_of(const ::timespec& time) {
    constexpr std::int64_t kPerSecond = 10'000'000;
    std::int64_t units = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(time.tv_sec), kPerSecond, &units)) {
        return time.tv_sec < 0 ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
    }
    // tv_nsec lies in [0, 1e9), so the division rounds toward the past as it should.
    std::int64_t total = 0;
    if (__builtin_add_overflow(units, static_cast<std::int64_t>(time.tv_nsec / 100), &total)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

std::int64_t unix_ms_of_100ns(std::int64_t units) {
    return units < 0 ? 0 : units / 10'000;
}

std::int64_t now_unix_ms() {
    return unix_ms_of_100ns(now_unix_100ns());
}

}  // namespace kelvo::signin
