#pragma once

// The state of an installer download that the page streams to the shell: the application's one
// managed value of this type, registered empty by the setup step.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kelvo::app {

struct UpdateSlot {
    struct State {
        std::optional<std::string> path;  // the installer being received; none before a begin
        std::uint64_t total = 0;          // the size the page announced; 0 when unknown
        std::uint64_t received = 0;       // bytes appended since the last begin
    };
    std::mutex mutex;
    State state;
};

}  // namespace kelvo::app
