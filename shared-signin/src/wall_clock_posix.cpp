// The wall clock through the C library.

#include "shared-signin/src/wall_clock.h"

namespace kelvo::signin {

std::int64_t now_unix_100ns() {
    ::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return unix_100ns_of(now);
}

}  // namespace kelvo::signin
