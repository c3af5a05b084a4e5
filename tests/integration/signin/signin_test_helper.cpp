// A small program that the sign-in integration tests start as a separate process, to compete
// for the device lock and to use the credential store with an environment of its own.
//
//   signin_test_helper [--env NAME=VALUE]... lock DIR TIMEOUT_MS
//       Takes and releases the lock; prints "taken MS" or "busy MS" (the time acquire took) or
//       "io TEXT".
//   signin_test_helper [--env ...] append DIR FILE ID [START]
//       Under the lock, appends "ID begin" and, after a short pause, "ID end" to FILE. With START
//       (Unix time in milliseconds), waits until then before it tries, so that many helpers try
//       at the same moment.
//   signin_test_helper [--env ...] vault load|delete|store TEXT
//       Prints "record", "none", "done" or "error TEXT" for the credential entry.
//   signin_test_helper [--env ...] forget DIR
//       Runs forget_shared_record on DIR with the production context.

#include "shared-signin/src/credential_entry.h"
#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/file_io.h"
#include "shared-signin/src/signin_operations.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kelvo::signin;
using Clock = std::chrono::steady_clock;

long long elapsed_ms(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

int lock_command(const std::string& dir, long long timeout_ms) {
    const auto start = Clock::now();
    auto lock = acquire_device_lock(dir, std::chrono::milliseconds(timeout_ms));
    const long long took = elapsed_ms(start);
    if (lock) {
        std::printf("taken %lld\n", took);
        return 0;
    }
    if (lock.error().kind == LockError::Kind::Busy) {
        std::printf("busy %lld\n", took);
        return 1;
    }
    std::printf("io %s\n", lock.error().text.c_str());
    return 2;
}

bool append_line(const std::string& file, const std::string& line) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = static_cast<bool>(write_file_fully(fd, line + "\n"));
    ::close(fd);
    return ok;
}

void wait_until_unix_ms(long long start) {
    const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(start));
    std::this_thread::sleep_until(at - std::chrono::milliseconds(2));
    while (std::chrono::system_clock::now() < at) {
    }
}

int append_command(const std::string& dir, const std::string& file, const std::string& id,
                   std::optional<long long> start) {
    if (start) {
        wait_until_unix_ms(*start);
    }
    auto lock = acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) {
        std::printf("no lock: %s\n", lock.error().text.c_str());
        return 1;
    }
    // Without the lock, the pause lets another process write between the two lines.
    const bool ok = append_line(file, id + " begin") &&
                    (std::this_thread::sleep_for(std::chrono::milliseconds(3)), true) &&
                    append_line(file, id + " end");
    release_device_lock(*lock);
    return ok ? 0 : 1;
}

int vault_command(const std::vector<std::string>& args) {
    const VaultEntryNames names = vault_entry_names();
    if (args.size() == 1 && args[0] == "load") {
        auto loaded = load_shared_record(names);
        if (!loaded) {
            std::printf("error %s\n", loaded.error().text.c_str());
            return 1;
        }
        std::printf("%s\n", *loaded ? "record" : "none");
        return 0;
    }
    std::expected<void, VaultError> done;
    if (args.size() == 1 && args[0] == "delete") {
        done = delete_vault_entry(names);
    } else if (args.size() == 2 && args[0] == "store") {
        done = store_vault_secret(names, args[1]);
    } else {
        return 64;
    }
    if (!done) {
        std::printf("error %s\n", done.error().text.c_str());
        return 1;
    }
    std::printf("done\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::size_t next = 0;
    while (next + 1 < args.size() && args[next] == "--env") {
        const std::string& pair = args[next + 1];
        const auto equals = pair.find('=');
        if (equals == std::string::npos) {
            return 64;
        }
        ::setenv(pair.substr(0, equals).c_str(), pair.substr(equals + 1).c_str(), 1);
        next += 2;
    }
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(next));
    if (args.size() == 3 && args[0] == "lock") {
        return lock_command(args[1], std::stoll(args[2]));
    }
    if ((args.size() == 4 || args.size() == 5) && args[0] == "append") {
        return append_command(args[1], args[2], args[3],
                              args.size() == 5 ? std::optional(std::stoll(args[4])) : std::nullopt);
    }
    if (!args.empty() && args[0] == "vault") {
        return vault_command({args.begin() + 1, args.end()});
    }
    if (args.size() == 2 && args[0] == "forget") {
        auto result = forget_shared_record(std::filesystem::path(args[1]));
        return result ? 0 : 2;
    }
    std::fprintf(stderr, "usage: see the comment at the top of signin_test_helper.cpp\n");
    return 64;
}
