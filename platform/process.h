#pragma once

// Child processes, found by name through PATH the way a shell finds them.
//
// On Windows the arguments are joined into one command line with the quoting that
// CommandLineToArgvW and the C runtime undo (an empty argument becomes a pair of double quotes),
// the child inherits no handle beyond its three standard streams, and a program name without an
// extension is looked up with ".exe" as CreateProcessW does.
//
// Processes that are started and released are reaped by a waiter thread of their own, so a
// released child never lingers as a zombie. Every child gets standard input, output and error
// only: no other descriptor of this process reaches it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kelvo::platform {

// The Windows process creation flag that starts a console program without a console window.
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;

struct ProcessCommand {
    std::string program;  // a name looked up in PATH, or a path when it holds a "/"
    std::vector<std::string> args;
    // Windows process creation flags (kCreateNoWindow); other systems have none and ignore them.
    std::uint32_t creation_flags = 0;
};

struct ProcessOutput {
    int exit_status = -1;  // the exit code, or -1 when the child was ended by a signal
    std::string standard_output;
    std::string standard_error;
};

// Runs the command with standard input on /dev/null, captures both output streams to their end
// and waits for the child. Fails with the system's text when the program cannot be started or
// waiting fails. There is no time limit.
std::expected<ProcessOutput, std::string> run_process_for_output(const ProcessCommand& command);

// Where a child's standard output and standard error go. Standard input is inherited either way.
enum class ChildOutput {
    Inherit,  // the parent's own streams
    Discard,  // the null device
};

// Starts the command with standard input, environment and working directory inherited and the
// output streams as `output` says, and does not wait for it. Fails with the system's text when
// the program cannot be started.
std::expected<void, std::string> start_process(const ProcessCommand& command,
                                               ChildOutput output = ChildOutput::Inherit);

// Runs the command with standard input, environment and working directory inherited and the
// output streams as `output` says, and waits for it. Answers the exit code, or -1 when the child
// was ended by a signal. Fails with the system's text when the program cannot be started or
// waiting fails. There is no time limit.
std::expected<int, std::string> run_process_for_status(const ProcessCommand& command,
                                                       ChildOutput output = ChildOutput::Inherit);

// The same with a time limit: a child still running after `limit` is killed and reaped, and the
// call fails with "timed out after N ms". For programs that should end at once, waited for where
// a hang would stall the caller.
std::expected<int, std::string> run_process_for_status_within(
    const ProcessCommand& command, std::chrono::milliseconds limit,
    ChildOutput output = ChildOutput::Inherit);

// Absolute path of the running executable.
std::expected<std::string, std::string> own_executable_path();

}  // namespace kelvo::platform
