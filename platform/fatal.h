#pragma once

#include <string_view>

namespace kelvo::platform {

// Prints the message as one line on standard error and ends the process with a failure code.
// For conditions that cannot occur when the build is sound.
[[noreturn]] void fatal_stop(std::string_view message);

// The exit code of a process whose start-up panicked.
inline constexpr int kPanicExitCode = 101;

}  // namespace kelvo::platform
