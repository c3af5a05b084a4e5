// The web content runs inside WebKit's sandbox: a bubblewrap container with namespaces of its
// own. Nothing the shell sets (its environment, its web context) may switch it off.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string namespace_of(pid_t pid, const std::string& kind) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/" + kind, error)
        .string();
}

// Every process below `pid`, with the chain of names that leads to it.
void descendants(pid_t pid, const std::string& chain,
                 std::vector<std::pair<pid_t, std::string>>& out) {
    for (pid_t child : child_processes(pid)) {
        const std::string path = chain + "/" + process_name(child);
        out.emplace_back(child, path);
        descendants(child, path, out);
    }
}

TEST_F(E2E, WebContentRunsInWebKitsSandbox) {
    auto shell = launch();
    ASSERT_TRUE(report_from(shell)) << shell.standard_error();

    std::vector<std::pair<pid_t, std::string>> tree;
    pid_t web_process = -1;
    std::string chain;
    ASSERT_TRUE(eventually(
        [&] {
            tree.clear();
            descendants(shell.pid(), process_name(shell.pid()), tree);
            for (const auto& [pid, path] : tree) {
                if (process_name(pid).starts_with("WebKitWebProces")) {
                    web_process = pid;
                    chain = path;
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(10)))
        << "no web process below the shell";

    EXPECT_NE(chain.find("/bwrap/"), std::string::npos) << chain;
    // Its own view of the file system and of the processes, and no network of its own: its
    // requests go through WebKit's network process. (As root, bubblewrap needs no user
    // namespace, so that one is shared.)
    for (const char* kind : {"mnt", "pid", "net"}) {
        SCOPED_TRACE(kind);
        EXPECT_NE(namespace_of(web_process, kind), namespace_of(shell.pid(), kind));
    }
    EXPECT_FALSE(
        process_environment(shell.pid()).contains("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"));
}

}  // namespace
}  // namespace kelvo::e2e
