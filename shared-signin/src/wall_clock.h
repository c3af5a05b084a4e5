#pragma once

// The system's wall clock in the units the shared sign-in uses. Any thread.

#include <cstdint>
#include <ctime>  // ::timespec; not every C++ library also names it std::timespec

namespace kelvo::signin {

// The current system time as Unix milliseconds; 0 when the clock is set before 1970.
std::int64_t now_unix_ms();

// The current system time in 100-nanosecond intervals since the Unix epoch (negative before it).
// File ages are compared in these units, the resolution of the Windows file times that the
// platform's other apps write.
std::int64_t now_unix_100ns();

// 100-nanosecond units since the epoch as Unix milliseconds, any remainder dropped; 0 for any
// time before the epoch.
std::int64_t unix_ms_of_100ns(std::int64_t units);

// A file time (seconds and nanoseconds since the epoch) in the same 100-nanosecond units, any
// remainder dropped toward the past. Saturates instead of overflowing.
std::int64_t unix_100ns_of(const ::timespec& time);

}  // namespace kelvo::signin
