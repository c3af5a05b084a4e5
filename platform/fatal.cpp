/*
 * Ends the process through _Exit, which skips atexit handlers and static destructors, after
 * flushing the message.
 */
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace kelvo::platform {

void fatal_stop(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace kelvo::platform
