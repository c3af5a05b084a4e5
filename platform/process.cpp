/*
 * Starts child processes with posix_spawnp and collects their exit status. The functions that run
 * a command share one spawn step and differ in the file actions they pass in and in how they wait:
 * reading pipes to their end, blocking, polling up to a deadline, or leaving it to a detached
 * thread. A child ended by a signal is reported as -1, apart from failures to start or wait, which
 * come back as text.
 */
#include "platform/process.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace kelvo::platform {
namespace {

std::string system_text(int error) {
    return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// The result points into `storage`, which must outlive it and stay unchanged. All strings are
// stored before the first pointer is taken, because growing the vector could move them.
std::vector<char*> argv_of(const ProcessCommand& command, std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(command.program);
    storage.insert(storage.end(), command.args.begin(), command.args.end());
    std::vector<char*> argv;
    for (auto& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Spawns the child; `setup` adds file actions. Answers the pid or the errno.
template <typename Setup>
std::expected<pid_t, int> spawn(const ProcessCommand& command, Setup&& setup) {
    if (command.program.empty()) {
        return std::unexpected(ENOENT);
    }
    std::vector<std::string> storage;
    auto argv = argv_of(command, storage);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Must run before the close action below: file actions run in order, and the pipe ends that
    // setup duplicates would already be closed otherwise.
    setup(actions);
    // Last: the child keeps standard input, output and error and nothing else, whichever of
    // this process's descriptors (opened by a library, or between another thread's open and
    // its close-on-exec flag) are open at this moment.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error number instead of setting errno.
    if (rc != 0) {
        return std::unexpected(rc);
    }
    return pid;
}

std::expected<int, int> wait_for(pid_t pid) {
    int status = 0;
    // A signal handled by this thread can interrupt the wait, which is then simply repeated.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(errno);
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends the child's standard output and standard error to the null device when asked to.
void direct_output(posix_spawn_file_actions_t& actions, ChildOutput output) {
    if (output == ChildOutput::Discard) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process_for_output(const ProcessCommand& command) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    // O_CLOEXEC keeps the pipe ends from leaking into programs started elsewhere in this process;
    // the copies made by dup2 in the child do not carry the flag.
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        return std::unexpected(system_text(errno));
    }
    UniqueFd out_read(out[0]);
    UniqueFd out_write(out[1]);
    if (::pipe2(err.data(), O_CLOEXEC) != 0) {
        return std::unexpected(system_text(errno));
    }
    UniqueFd err_read(err[0]);
    UniqueFd err_write(err[1]);

    auto pid = spawn(command, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
        posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);
    });
    if (!pid) {
        return std::unexpected(system_text(pid.error()));
    }
    // The parent must drop its write ends before reading. While it holds one, that pipe never
    // reports its end and the loop below would not finish.
    out_write.reset();
    err_write.reset();

    ProcessOutput result;
    // Both pipes are watched together, since a child blocked on a full error pipe would never
    // close its output, and reading them in turn would hang.
    std::array<pollfd, 2> fds{pollfd{out_read.get(), POLLIN, 0}, pollfd{err_read.get(), POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.standard_output, &result.standard_error};
    int open_streams = 2;
    int read_error = 0;
    char buffer[16384];
    while (open_streams > 0) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            read_error = errno;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // poll skips a negative descriptor and sets its revents to 0, so a finished stream
            // drops out here while the other goes on.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            // A hang-up alone also leads here: read then delivers what is left in the pipe, and 0
            // once it is empty.
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    auto status = wait_for(*pid);
    if (read_error != 0) {
        return std::unexpected(system_text(read_error));
    }
    if (!status) {
        return std::unexpected(system_text(status.error()));
    }
    result.exit_status = *status;
    return result;
}

std::expected<void, std::string> start_process(const ProcessCommand& command, ChildOutput output) {
    auto pid = spawn(command,
                     [&](posix_spawn_file_actions_t& actions) { direct_output(actions, output); });
    if (!pid) {
        return std::unexpected(system_text(pid.error()));
    }
    // The child is released at once; a detached waiter collects its exit status so that it
    // does not stay behind as a zombie.
    std::thread([child = *pid] { (void)wait_for(child); }).detach();
    // Success says only that the child was started; its exit code is dropped.
    return {};
}

std::expected<int, std::string> run_process_for_status(const ProcessCommand& command,
                                                       ChildOutput output) {
    auto pid = spawn(command,
                     [&](posix_spawn_file_actions_t& actions) { direct_output(actions, output); });
    if (!pid) {
        return std::unexpected(system_text(pid.error()));
    }
    auto status = wait_for(*pid);
    if (!status) {
        return std::unexpected(system_text(status.error()));
    }
    return *status;
}

std::expected<int, std::string> run_process_for_status_within(const ProcessCommand& command,
                                                              std::chrono::milliseconds limit,
                                                              ChildOutput output) {
    auto pid = spawn(command,
                     [&](posix_spawn_file_actions_t& actions) { direct_output(actions, output); });
    if (!pid) {
        return std::unexpected(system_text(pid.error()));
    }
    // Polled rather than blocked on, so that the limit holds whatever the child does; the pause
    // grows from 1 ms, so a child that ends at once costs next to nothing.
    const auto end = std::chrono::steady_clock::now() + limit;
    // Doubling up to the cap gives pauses of 1, 2, 4, 8, 16, 20, 20 ms and so on, so the limit may
    // be overrun by about one pause of 20 ms.
    auto pause = std::chrono::milliseconds(1);
    while (true) {
        int status = 0;
        // WNOHANG answers 0 while the child still runs, which matches neither test below and falls
        // through to the deadline.
        pid_t done = ::waitpid(*pid, &status, WNOHANG);
        if (done == *pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (done < 0 && errno != EINTR) {
            return std::unexpected(system_text(errno));
        }
        // Checked after waitpid, so a child found finished is reported with its status even past
        // the deadline, and a limit of 0 still gets one look.
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(*pid, SIGKILL);
            (void)wait_for(*pid);
            return std::unexpected("timed out after " + std::to_string(limit.count()) + " ms");
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

std::expected<std::string, std::string> own_executable_path() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) {
        return std::unexpected(system_text(errno));
    }
    // readlink adds no terminating zero and answers the length, so the unused rest of the buffer
    // is cut off here.
    path.resize(static_cast<size_t>(n));
    return path;
}

}  // namespace kelvo::platform
