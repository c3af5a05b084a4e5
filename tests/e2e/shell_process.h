#pragma once

// The real program as a child of the test, and what the X server knows about its windows.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::e2e {

struct LaunchOptions {
    std::vector<std::string> args{};               // after the program path
    std::map<std::string, std::string> set_env{};  // added or replaced
    std::vector<std::string> unset_env{};          // removed
    std::optional<std::string> path_prefix{};      // a directory put first on PATH
    std::optional<std::string> program{};          // in place of the program KELVO_EXE names
};

class ShellProcess {
public:
    // Starts the program named by KELVO_EXE (or `options.program`) with its output going to files.
    static ShellProcess launch(const LaunchOptions& options);
    ShellProcess(ShellProcess&& other) noexcept;
    ShellProcess& operator=(ShellProcess&&) = delete;
    ShellProcess(const ShellProcess&) = delete;
    ~ShellProcess();

    pid_t pid() const { return m_pid; }
    // Waits for the exit code; nothing after the time-out (or when killed by a signal: -signal).
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    void terminate();

    std::string standard_output() const;
    std::string standard_error() const;
    // The file the program's standard error goes to; it stays after the process is gone.
    const std::string& standard_error_path() const { return m_err_path; }

private:
    ShellProcess() = default;
    pid_t m_pid = -1;
    std::optional<int> m_exit;
    std::string m_out_path;
    std::string m_err_path;
};

// The output of a command run to its end.
std::string run_command(const std::vector<std::string>& argv);

// X windows of a process (by _NET_WM_PID), waiting up to `timeout` for at least `count`.
std::vector<std::string> windows_of(pid_t pid, std::chrono::milliseconds timeout, size_t count = 1);
// The X window whose title is `title`, among the windows of `pid`.
std::optional<std::string> window_titled(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds timeout);
// A property of an X window as xprop prints it after "=", trimmed.
std::string window_property(const std::string& window, const std::string& property);
// The window's title (_NET_WM_NAME).
std::string window_title(const std::string& window);
// _NET_WM_STATE atoms.
bool window_has_state(const std::string& window, const std::string& atom);
// The client area's size.
std::pair<int, int> window_size(const std::string& window);

// The environment of a running process, from /proc.
std::map<std::string, std::string> process_environment(pid_t pid);
// Processes whose parent is `pid`.
std::vector<pid_t> child_processes(pid_t pid);
// The resident memory of a process (VmRSS) in KiB; -1 when it cannot be read.
long resident_kib(pid_t pid);

// Saves a screenshot of the whole screen; answers the file's path.
std::string save_screenshot(const std::string& name);

// Polls `condition` until it holds or the time-out ends.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        struct timespec pause {
            0, 50'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

}  // namespace kelvo::e2e
