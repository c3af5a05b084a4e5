// The web views' data across runs: lasting cookies and storage kept in the application's private
// data directory, session cookies ended with the program, the shell's wipe clearing the stored
// cookies, and two instances sharing the store.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "kelvo/build_config.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every page runs the remote-control loop, under the name its address gives ("main" without).
constexpr const char* kControlScenario =
    "control(new URLSearchParams(location.search).get('control') || 'main');";

// Sets two lasting and two session cookies, one of each from the page and from the server, and a
// localStorage item; answers once the server's cookies are in.
std::string set_data_script(const std::string& tag) {
    return "document.cookie = 'page_lasting_" + tag +
           "=kept; Max-Age=86400; Secure; Path=/';"
           "document.cookie = 'page_session_" +
           tag +
           "=gone; Secure; Path=/';"
           "localStorage.setItem('item_" +
           tag +
           "', 'kept');"
           "fetch('/__set-cookie?c=' + encodeURIComponent('server_lasting_" +
           tag +
           "=kept; Max-Age=86400; Secure; HttpOnly; Path=/') + '&c=' + "
           "encodeURIComponent('server_session_" +
           tag + "=gone; Secure; HttpOnly; Path=/')).then(function (r) { return r.status; })";
}

// What a page sees of the stored data: its cookies and storage items, and the cookies that reach
// the server (the HttpOnly ones included).
constexpr const char* kSeeDataScript = R"JS(
fetch('/__seen-cookies', { cache: 'no-store' }).then(function () {
  var items = {};
  for (var i = 0; i < localStorage.length; i++) { items[localStorage.key(i)] = localStorage.getItem(localStorage.key(i)); }
  return { cookies: document.cookie.split('; ').filter(function (c) { return c; }).sort(), items: items };
}))JS";

std::string data_dir() {
    return std::string(std::getenv("HOME")) + "/.local/share/" +
           std::string(build::kReverseDomain) + ".desktop.dravix";
}
std::string cache_dir() {
    return std::string(std::getenv("HOME")) + "/.cache/" + std::string(build::kReverseDomain) +
           ".desktop.dravix";
}

// The small shell program built beside the tests (web_data_host.cpp).
std::string host_program() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "web_data_host").string();
}

unsigned mode_of(const fs::path& path) {
    struct stat seen {};
    if (::lstat(path.c_str(), &seen) != 0) {
        return 0;
    }
    return seen.st_mode & 07777;
}

// Entries below `root` that anyone but the owner may read, write or enter.
std::vector<std::string> open_entries(const fs::path& root) {
    std::vector<std::string> open;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_symlink() && (mode_of(it->path()) & 077) != 0) {
            open.push_back(it->path().string());
        }
    }
    return open;
}

// Process ids of every window on the display.
std::set<pid_t> window_pids() {
    std::set<pid_t> pids;
    std::istringstream lines(run_command({"wmctrl", "-lp"}));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id;
        std::string desktop;
        pid_t owner = 0;
        fields >> id >> desktop >> owner;
        if (owner > 0) {
            pids.insert(owner);
        }
    }
    return pids;
}

class WebData : public E2E {
protected:
    void SetUp() override {
        E2E::SetUp();
        m_platform.set_scenario(kControlScenario);
    }

    // Starts the program and waits until its first page runs the control loop.
    ShellProcess start(LaunchOptions options = {}) {
        auto shell = launch(std::move(options));
        EXPECT_EQ(in_page(shell, "1"), json(1)) << shell.standard_error();
        return shell;
    }

    // Closes the program's window as a user would and waits for the program to end.
    void close(ShellProcess& shell) {
        auto window = window_titled(shell.pid(), "Dravix", 10s);
        ASSERT_TRUE(window);
        run_command({"wmctrl", "-i", "-c", *window});
        ASSERT_EQ(shell.wait_exit(20s), std::optional<int>(0)) << shell.standard_error();
        // A call still in flight when the program ends is rejected, and its page may report
        // that on its way out: such a report belongs to no later step.
        while (m_platform.wait_report(std::chrono::milliseconds(500))) {
        }
    }

    // What the page at `target` sees of the stored data, with the Cookie header the server got.
    json seen_data(ShellProcess& shell, const std::string& target = "main") {
        auto seen = in_page(shell, kSeeDataScript, target);
        std::string header;
        for (const auto& request : m_platform.requests()) {
            if (request.path == "/__seen-cookies") {
                header = request.header("Cookie").value_or("");
            }
        }
        std::vector<std::string> sent;
        std::istringstream parts(header);
        std::string part;
        while (std::getline(parts, part, ';')) {
            if (auto first = part.find_first_not_of(' '); first != std::string::npos) {
                sent.push_back(part.substr(first));
            }
        }
        std::sort(sent.begin(), sent.end());
        seen["sent"] = sent;
        return seen;
    }
};

TEST_F(WebData, LastingCookiesAndStorageOutliveTheProgramSessionCookiesDoNot) {
    {
        auto shell = start();
        ASSERT_EQ(in_page(shell, set_data_script("a")), json(200));
        auto during = seen_data(shell);
        EXPECT_EQ(during["cookies"], json({"page_lasting_a=kept", "page_session_a=gone"}));
        EXPECT_EQ(during["sent"], json({"page_lasting_a=kept", "page_session_a=gone",
                                        "server_lasting_a=kept", "server_session_a=gone"}));
        close(shell);
    }
    // The store and the directories are the user's alone.
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_EQ(mode_of(cache_dir()), 0700u);
    EXPECT_EQ(mode_of(data_dir() + "/cookies.sqlite"), 0600u);

    auto shell = start();
    auto after = seen_data(shell);
    EXPECT_EQ(after["cookies"], json({"page_lasting_a=kept"}));
    EXPECT_EQ(after["sent"], json({"page_lasting_a=kept", "server_lasting_a=kept"}));
    EXPECT_EQ(after["items"], json({{"item_a", "kept"}}));
    // What WebKit wrote with its own default modes has been made private since.
    EXPECT_TRUE(eventually([&] { return open_entries(data_dir()).empty(); }, 10s))
        << json(open_entries(data_dir())).dump();
    EXPECT_TRUE(eventually([&] { return open_entries(cache_dir()).empty(); }, 10s))
        << json(open_entries(cache_dir())).dump();
}

TEST_F(WebData, TheShellsWipeLeavesNoStoredCookieForTheNextRun) {
    {
        auto shell = start();
        ASSERT_EQ(in_page(shell, set_data_script("a")), json(200));
        close(shell);
    }
    {
        // A program on the same shell and data wipes the web view's browsing data.
        auto host =
            launch({.args = {std::string(build::kPanelStartUrl)}, .program = host_program()});
        ASSERT_EQ(in_page(host, "1"), json(1)) << host.standard_error();
        auto before = seen_data(host);
        ASSERT_EQ(before["sent"], json({"page_lasting_a=kept", "server_lasting_a=kept"}));
        ASSERT_EQ(before["items"], json({{"item_a", "kept"}}));
        EXPECT_EQ(in_page(host, "invoke('wipe', {})"), json({{"ok", true}, {"value", true}}));
        EXPECT_EQ(seen_data(host)["sent"], json::array());
        auto window = window_titled(host.pid(), "web data host", 10s);
        ASSERT_TRUE(window);
        run_command({"wmctrl", "-i", "-c", *window});
        ASSERT_EQ(host.wait_exit(20s), std::optional<int>(0)) << host.standard_error();
    }
    EXPECT_EQ(mode_of(data_dir() + "/cookies.sqlite"), 0600u);
    auto shell = start();
    auto after = seen_data(shell);
    EXPECT_EQ(after["cookies"], json::array());
    EXPECT_EQ(after["sent"], json::array());
    EXPECT_EQ(after["items"], json::object());
}

TEST_F(WebData, ASecondInstanceOpensOnTheSameStoreAndNeitherLosesCookies) {
    auto first = start();
    ASSERT_EQ(in_page(first, set_data_script("a")), json(200));
    std::string second_address = std::string(build::kPanelStartUrl) + "&control=second";
    ASSERT_EQ(in_page(first, "invoke('kelvo_open_app_window', {url: '" + second_address + "'})"),
              json({{"ok", true}, {"value", nullptr}}));
    // The second instance opens its window and loads its page while the first one runs.
    ASSERT_EQ(in_page(first, "1", "second"), json(1)) << first.standard_error();
    pid_t second = 0;
    ASSERT_TRUE(eventually(
        [&] {
            for (pid_t pid : window_pids()) {
                if (pid != first.pid()) {
                    second = pid;
                }
            }
            return second != 0;
        },
        10s));
    // It starts with the lasting cookies the first one stored, and adds its own.
    EXPECT_EQ(seen_data(first, "second")["sent"],
              json({"page_lasting_a=kept", "server_lasting_a=kept"}));
    ASSERT_EQ(in_page(first, set_data_script("b"), "second"), json(200));
    // The first one keeps its own cookies, session ones included, and stores more.
    ASSERT_EQ(in_page(first, set_data_script("c")), json(200));
    EXPECT_EQ(seen_data(first)["sent"],
              json({"page_lasting_a=kept", "page_lasting_c=kept", "page_session_a=gone",
                    "page_session_c=gone", "server_lasting_a=kept", "server_lasting_c=kept",
                    "server_session_a=gone", "server_session_c=gone"}));

    // Both end; the next run finds the lasting cookies of both.
    // Closing answers nothing: the page goes with its window.
    m_platform.push_command("invoke('kelvo_window_ctl', {op: 'close'})", "second");
    EXPECT_TRUE(eventually([&] { return !window_pids().contains(second); }, 20s));
    close(first);
    EXPECT_TRUE(eventually([&] { return ::kill(second, 0) != 0; }, 20s));
    auto next = start();
    EXPECT_EQ(seen_data(next)["sent"],
              json({"page_lasting_a=kept", "page_lasting_b=kept", "page_lasting_c=kept",
                    "server_lasting_a=kept", "server_lasting_b=kept", "server_lasting_c=kept"}));
}

TEST_F(WebData, ADataDirectoryThatCannotBeMadePrivateKeepsTheDataInMemoryOnly) {
    // Something that is not a directory stands where the data directory belongs.
    fs::create_directories(fs::path(data_dir()).parent_path());
    { std::ofstream(data_dir()) << "not a directory"; }
    {
        auto shell = start();
        ASSERT_EQ(in_page(shell, set_data_script("a")), json(200));
        EXPECT_EQ(seen_data(shell)["items"], json({{"item_a", "kept"}}));
        close(shell);
        EXPECT_NE(shell.standard_error().find("kelvo: web data kept in memory only: " + data_dir() +
                                              " is not a directory"),
                  std::string::npos)
            << shell.standard_error();
    }
    EXPECT_EQ(test::read_text_file(data_dir()), std::optional<std::string>("not a directory"));
    auto shell = start();
    auto after = seen_data(shell);
    EXPECT_EQ(after["sent"], json::array());
    EXPECT_EQ(after["items"], json::object());
}

TEST_F(WebData, TheBaseDirectoriesComeFromAnAbsoluteXdgValueOnly) {
    const std::string home = std::getenv("HOME");
    struct Case {
        std::string data_home;
        std::string cache_home;
        std::string expected_data;
        std::string expected_cache;
    } cases[] = {
        {home + "/xdg-data", home + "/xdg-cache", home + "/xdg-data", home + "/xdg-cache"},
        {"relative/data", "", home + "/.local/share", home + "/.cache"},
    };
    const std::string id = std::string(build::kReverseDomain) + ".desktop.dravix";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data_home);
        auto shell =
            start({.set_env = {{"XDG_DATA_HOME", c.data_home}, {"XDG_CACHE_HOME", c.cache_home}}});
        ASSERT_EQ(in_page(shell, set_data_script("a")), json(200));
        close(shell);
        EXPECT_EQ(mode_of(c.expected_data + "/" + id + "/cookies.sqlite"), 0600u);
        EXPECT_EQ(mode_of(c.expected_cache + "/" + id), 0700u);
    }
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(WebData, ACookieStoreThatIsNoDatabaseLeavesTheProgramWorkingAndTheFileAsItWas) {
    fs::create_directories(data_dir());
    const std::string garbage(4096, 'x');
    ASSERT_TRUE(test::write_text_file(data_dir() + "/cookies.sqlite", garbage));
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto shell = start();
        ASSERT_EQ(in_page(shell, set_data_script("a")), json(200));
        // Cookies still work for the run itself; none comes from the unreadable store.
        EXPECT_EQ(seen_data(shell)["sent"],
                  json({"page_lasting_a=kept", "page_session_a=gone", "server_lasting_a=kept",
                        "server_session_a=gone"}));
        close(shell);
    }
    EXPECT_EQ(test::read_text_file(data_dir() + "/cookies.sqlite"),
              std::optional<std::string>(garbage));
    EXPECT_EQ(mode_of(data_dir() + "/cookies.sqlite"), 0600u);
}

}  // namespace
}  // namespace kelvo::e2e
