// Stands in for an outside program that the shell starts (reg, which, spd-say, xdg-open): it
// appends one line to "<its own path>.log" with the descriptors it was given and
// its arguments, as JSON, and exits with 0.
//
// Usage: copy it under the program's name into a directory on PATH.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
    nlohmann::json fds = nlohmann::json::object();
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || std::atoi(name.c_str()) == own) {
                continue;
            }
            char target[4096];
            const std::string link = "/proc/self/fd/" + name;
            const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
            fds[name] = length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
        }
        closedir(dir);
    }
    nlohmann::json args = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    const std::string line = nlohmann::json{{"fds", fds}, {"args", args}}.dump() + "\n";
    // argv[0] may be the bare name that PATH found; the copy's own path names the log.
    char self[4096];
    const ssize_t self_length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (self_length <= 0) {
        return 0;
    }
    const std::string log = std::string(self, static_cast<size_t>(self_length)) + ".log";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
        (void)!write(out, line.data(), line.size());
        close(out);
    }
    return 0;
}
