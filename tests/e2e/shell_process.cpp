/*
 * Starts the program under test as a child process and inspects it from outside. launch builds the
 * environment and arguments, sends output to numbered files in the work directory, and hands back
 * an object that owns the child's pid; wait_exit and terminate share its cached exit status, and
 * the destructor terminates whatever still runs. The window helpers parse the text of X tools
 * started through run_command, while the process helpers parse /proc. Waiting goes through
 * eventually, which polls a condition, so lookups are repeated until they match or time runs out.
 */
#include "tests/e2e/shell_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace kelvo::e2e {
namespace {

std::string work_dir() {
    const char* work = std::getenv("KELVO_E2E_WORK");
    return work != nullptr ? work : "/tmp";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trim(std::string text) {
    auto first = text.find_first_not_of(" \t\r\n");
    auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

}  // namespace

ShellProcess ShellProcess::launch(const LaunchOptions& options) {
    // Counts launches within this test process, so two shells of one test get separate files, such
    // as shell-1.err and shell-2.err.
    static int counter = 0;
    ++counter;
    ShellProcess process;
    process.m_out_path = work_dir() + "/shell-" + std::to_string(counter) + ".out";
    process.m_err_path = work_dir() + "/shell-" + std::to_string(counter) + ".err";

    const char* exe = options.program ? options.program->c_str() : std::getenv("KELVO_EXE");
    if (exe == nullptr) {
        throw std::runtime_error("KELVO_EXE is not set");
    }
    // The order of the steps decides who wins: the inherited environment first, then removals,
    // then settings, then the PATH prefix. A name in both unset_env and set_env therefore ends up
    // set, and the prefix goes in front of a PATH that set_env supplied.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        auto eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto& name : options.unset_env) {
        env.erase(name);
    }
    for (const auto& [name, value] : options.set_env) {
        env[name] = value;
    }
    if (options.path_prefix) {
        env["PATH"] = *options.path_prefix + ":" + env["PATH"];
    }
    // All strings must be in place before the pointers are taken below: a later push_back could
    // move them and leave envp dangling. The same holds for arg_storage and argv.
    std::vector<std::string> env_storage;
    for (const auto& [name, value] : env) {
        env_storage.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : env_storage) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arg_storage{exe};
    arg_storage.insert(arg_storage.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& arg : arg_storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, process.m_out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, process.m_err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The error comes back as the return value, not through errno, hence strerror(rc). No PATH
    // search takes place, so exe must be a path.
    int rc = posix_spawn(&process.m_pid, exe, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(rc));
    }
    return process;
}

// The source gives up its pid, so its destructor finds -1 and leaves the child to the new owner.
ShellProcess::ShellProcess(ShellProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_exit(other.m_exit),
      m_out_path(std::move(other.m_out_path)),
      m_err_path(std::move(other.m_err_path)) {}

ShellProcess::~ShellProcess() {
    terminate();
}

std::optional<int> ShellProcess::wait_exit(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so the stored status answers every later call.
    if (m_exit || m_pid < 0) {
        return m_exit;
    }
    eventually(
        [&] {
            int status = 0;
            pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                // Exit code 3 is stored as 3, death by SIGTERM (15) as -15.
                m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            }
            return m_exit.has_value();
        },
        timeout);
    return m_exit;
}

void ShellProcess::terminate() {
    // Besides skipping a finished child, this keeps -1 away from kill, where it would address
    // every process the user may signal.
    if (m_pid < 0 || m_exit) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // SIGTERM gets three seconds to work before SIGKILL; the second wait reaps the killed child so
    // that it does not stay a zombie.
    if (!wait_exit(std::chrono::seconds(3))) {
        ::kill(m_pid, SIGKILL);
        wait_exit(std::chrono::seconds(3));
    }
}

std::string ShellProcess::standard_output() const {
    return read_file(m_out_path);
}
std::string ShellProcess::standard_error() const {
    return read_file(m_err_path);
}

std::string run_command(const std::vector<std::string>& argv) {
    // No helper program may hang a test, whatever state the display is in.
    std::string command = "timeout 10 ";
    // Each argument is put in single quotes so the shell takes it literally. A quote inside closes
    // the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (const auto& arg : argv) {
        command += "'";
        for (char c : arg) {
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        command += "' ";
    }
    command += "2>/dev/null";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    ::pclose(pipe);
    return output;
}

std::vector<std::string> windows_of(pid_t pid, std::chrono::milliseconds timeout, size_t count) {
    std::vector<std::string> found;
    eventually(
        [&] {
            // Each round starts afresh, so the answer is the state at the last look. After a
            // time-out it may hold fewer than count windows.
            found.clear();
            std::istringstream lines(run_command({"wmctrl", "-lp"}));
            std::string line;
            while (std::getline(lines, line)) {
                std::istringstream fields(line);
                std::string id;
                std::string desktop;
                pid_t owner = 0;
                fields >> id >> desktop >> owner;
                if (owner == pid) {
                    found.push_back(id);
                }
            }
            return found.size() >= count;
        },
        timeout);
    return found;
}

std::optional<std::string> window_titled(pid_t pid, const std::string& title,
                                         std::chrono::milliseconds timeout) {
    std::optional<std::string> match;
    eventually(
        [&] {
            // A count of 0 is met at the first look, so the inner call doesn't wait and the outer
            // loop alone keeps the time-out.
            for (const auto& id : windows_of(pid, std::chrono::milliseconds(0), 0)) {
                if (window_title(id) == title) {
                    match = id;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return match;
}

std::string window_property(const std::string& window, const std::string& property) {
    std::string text = run_command({"xprop", "-id", window, property});
    auto eq = text.find('=');
    // Output without "=", as for a property that isn't set or a failed command, gives an empty
    // string.
    return eq == std::string::npos ? "" : trim(text.substr(eq + 1));
}

std::string window_title(const std::string& window) {
    std::string value = window_property(window, "_NET_WM_NAME");
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

bool window_has_state(const std::string& window, const std::string& atom) {
    std::string states = window_property(window, "_NET_WM_STATE");
    return states.find(atom) != std::string::npos;
}

std::pair<int, int> window_size(const std::string& window) {
    std::istringstream lines(run_command({"xwininfo", "-id", window}));
    std::string line;
    // Both stay 0 when the window is gone or xwininfo fails.
    int width = 0;
    int height = 0;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.starts_with("Width:")) {
            width = std::atoi(line.c_str() + 6);
        } else if (line.starts_with("Height:")) {
            height = std::atoi(line.c_str() + 7);
        }
    }
    return {width, height};
}

std::map<std::string, std::string> process_environment(pid_t pid) {
    std::string raw = read_file("/proc/" + std::to_string(pid) + "/environ");
    std::map<std::string, std::string> env;
    size_t start = 0;
    while (start < raw.size()) {
        // Entries are separated by NUL bytes: "A=1\0B=2\0" yields A and B, and a last entry
        // without its NUL is still taken.
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        std::string entry = raw.substr(start, end - start);
        auto eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        start = end + 1;
    }
    return env;
}

long resident_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

std::vector<pid_t> child_processes(pid_t pid) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (dirent* entry = ::readdir(proc)) {
        // Names in /proc that aren't numbers, such as "self", turn into 0 and are skipped.
        pid_t candidate = std::atoi(entry->d_name);
        if (candidate <= 0) {
            continue;
        }
        std::string stat = read_file("/proc/" + std::to_string(candidate) + "/stat");
        // The process name stands in parentheses and may itself hold spaces or ")", so the search
        // runs from the end. In "42 (a) b) S 7", close + 2 lands on "S", and the parent read is 7.
        // A process that ended since the listing gives empty text and is skipped.
        auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == pid) {
            children.push_back(candidate);
        }
    }
    ::closedir(proc);
    return children;
}

std::string save_screenshot(const std::string& name) {
    const char* dir = std::getenv("KELVO_E2E_ARTIFACTS");
    // The temporary string from work_dir lives until the end of this statement, long enough for
    // its pointer to be copied.
    std::string path = std::string(dir != nullptr ? dir : work_dir().c_str()) + "/" + name + ".png";
    run_command({"import", "-window", "root", path});
    return path;
}

}  // namespace kelvo::e2e
