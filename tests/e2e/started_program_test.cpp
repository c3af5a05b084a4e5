// Programs the shell starts get the standard descriptors and nothing of the shell's, and a page's
// text reaches them only as an operand, never as an option.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Posts speech messages to itself, as the platform's pages do to their parent frame.
constexpr const char* kScenario = R"JS(
window.post = function (m) {
  window.postMessage(m, "*");
  return new Promise(function (r) { setTimeout(function () { r(1); }, 400); });
};
control("main");
)JS";

// The probe built beside the tests (fd_probe.cpp).
std::string probe_path() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fd_probe").string();
}

std::vector<json> calls_of(const std::string& log) {
    std::ifstream in(log);
    std::vector<json> calls;
    for (std::string line; std::getline(in, line);) {
        calls.push_back(json::parse(line));
    }
    return calls;
}

// What a descriptor of a process refers to, as /proc shows it ("socket:[123]", a path, ...).
std::map<std::string, std::string> descriptors_of(pid_t pid) {
    std::map<std::string, std::string> found;
    std::error_code error;
    const auto dir = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        found[entry.path().filename()] =
            std::filesystem::read_symlink(entry.path(), error).string();
    }
    return found;
}

class StartedPrograms : public E2E {};

TEST_F(StartedPrograms, GetOnlyStandardDescriptorsAndPageTextIsNoOption) {
    for (const char* name : {"reg", "which", "spd-say", "xdg-open"}) {
        std::filesystem::copy_file(probe_path(), m_bin / name);
    }
    m_platform.set_scenario(kScenario);
    auto shell = launch({.path_prefix = bin_dir()});
    ASSERT_EQ(in_page(shell, "1"), json(1)) << shell.standard_error();

    // Texts a page controls, shaped as options.
    EXPECT_EQ(in_page(shell, "post({type: 'kelvo.tts.ping'})"), json(1));
    EXPECT_EQ(in_page(shell,
                      "post({type: 'kelvo.tts.speak', text: '--help', lang: '--output-module=x'})"),
              json(1));
    EXPECT_EQ(in_page(shell, "post({type: 'kelvo.tts.speak', text: '-w -r 100', lang: 'en'})"),
              json(1));
    ASSERT_TRUE(eventually([&] { return calls_of(bin_dir() + "/spd-say.log").size() >= 4; }, 10s))
        << shell.standard_error() << json(calls_of(bin_dir() + "/spd-say.log"))
        << json(calls_of(bin_dir() + "/which.log"));

    std::map<std::string, std::vector<json>> calls;
    for (const char* name : {"reg", "which", "spd-say"}) {
        calls[name] = calls_of(bin_dir() + "/" + name + ".log");
    }
    // The boot language asks reg at start; speech asks which before it speaks.
    EXPECT_FALSE(calls["reg"].empty());
    EXPECT_FALSE(calls["which"].empty());
    for (const auto& [name, list] : calls) {
        for (const auto& call : list) {
            SCOPED_TRACE(name + " " + call.dump());
            std::set<std::string> numbers;
            for (const auto& [fd, target] : call["fds"].items()) {
                numbers.insert(fd);
            }
            EXPECT_EQ(numbers, (std::set<std::string>{"0", "1", "2"}));
        }
    }
    // Every page text comes after "--"; the language's value is the option's operand, shortened
    // to its language part.
    std::vector<json> spoken;
    for (const auto& call : calls["spd-say"]) {
        if (call["args"] != json::array({"-C"})) {
            spoken.push_back(call["args"]);
        }
    }
    ASSERT_EQ(spoken.size(), 2u) << json(spoken);
    for (const auto& args : spoken) {
        SCOPED_TRACE(args.dump());
        ASSERT_EQ(args.size(), 6u);
        // Only the program's own options, each followed by its value, come before "--".
        EXPECT_EQ(args[0], "-r");
        EXPECT_EQ(args[2], "-l");
        EXPECT_EQ(args[4], "--");
    }
    EXPECT_EQ(spoken[0].back(), "--help");
    EXPECT_EQ(spoken[1].back(), "-w -r 100");

    // A second instance of the program: its descriptors share nothing with the first instance
    // beyond the standard ones, and the page's address reaches it as one written-out address.
    const auto first = descriptors_of(shell.pid());
    std::set<std::string> first_objects;
    for (const auto& [fd, target] : first) {
        if (fd != "0" && fd != "1" && fd != "2" && !target.starts_with("/")) {
            first_objects.insert(target);
        }
    }
    m_platform.push_command(
        "invoke('kelvo_open_app_window', {url: 'https://app.kelvo.io/app/x?a= --kelvo-signout'})");
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(shell.pid()) + "/exe");
    std::optional<std::pair<std::vector<std::string>, std::map<std::string, std::string>>> second;
    eventually(
        [&] {
            for (pid_t child : child_processes(shell.pid())) {
                std::error_code error;
                if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe",
                                                  error) != exe) {
                    continue;
                }
                std::ifstream in("/proc/" + std::to_string(child) + "/cmdline");
                std::vector<std::string> argv;
                for (std::string arg; std::getline(in, arg, '\0');) {
                    argv.push_back(arg);
                }
                second.emplace(argv, descriptors_of(child));
                return true;
            }
            return false;
        },
        10s);
    auto answer = report_from(shell, 20s);
    EXPECT_EQ(answer, std::optional<json>(json({{"ok", true}, {"value", nullptr}})));
    ASSERT_TRUE(second) << "the second instance was gone before it could be seen";
    EXPECT_EQ(second->first.size(), 2u);
    EXPECT_EQ(second->first.back(), "https://app.kelvo.io/app/x?a=%20--kelvo-signout");
    for (const auto& [fd, target] : second->second) {
        if (fd != "0" && fd != "1" && fd != "2") {
            EXPECT_FALSE(first_objects.contains(target))
                << "descriptor " << fd << " (" << target << ") of the first instance";
        }
    }
}

}  // namespace
}  // namespace kelvo::e2e
