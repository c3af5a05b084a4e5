#pragma once

// A test that runs the real program against the fake platform.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/fake_platform.h"
#include "tests/e2e/shell_process.h"

namespace kelvo::e2e {

inline constexpr auto kLoadTimeout = std::chrono::seconds(40);

// A sanitizer build of the program keeps freed memory in quarantine and its own shadow, so its
// resident memory says nothing about whether the program gives memory back.
#ifdef KELVO_E2E_SANITIZED_PROGRAM
inline constexpr bool kMemoryLevelsHold = false;
#else
inline constexpr bool kMemoryLevelsHold = true;
#endif
inline constexpr const char* kMemoryLevelsNote =
    "memory levels are not measured in a sanitizer build";

// Window "main" and every window opened on an address with ?control=<name> run the remote-control
// loop under that name.
inline constexpr const char* kControlEveryWindowScenario = R"JS(
var target = new URLSearchParams(location.search).get("control");
if (window.__KV_BOOT_LANG !== undefined) {
  control("main");
} else if (target) {
  control(target);
}
)JS";

// What the test pages' invoke() settles with: a command's value, or its error text.
inline nlohmann::json ok(nlohmann::json value) {
    return {{"ok", true}, {"value", std::move(value)}};
}
inline nlohmann::json error(const std::string& text) {
    return {{"ok", false}, {"error", text}};
}

class E2E : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_platform.start()) << "the fake platform cannot listen on 127.0.0.1:443";
        m_bin = std::filesystem::path(std::getenv("KELVO_E2E_WORK")) /
                ("bin-" + std::to_string(++s_bins));
        std::filesystem::create_directories(m_bin);
    }

    // A failed test shows the end of what each program it started said, since a program that
    // stopped (a sanitizer report, a fatal stop) otherwise shows only as a missing answer.
    void TearDown() override {
        if (!HasFailure()) {
            return;
        }
        for (const auto& path : m_error_paths) {
            std::ifstream in(path, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            constexpr std::size_t kShown = 6000;
            std::fprintf(stderr, "--- end of the standard error of %s ---\n%s\n", path.c_str(),
                         text.substr(text.size() > kShown ? text.size() - kShown : 0).c_str());
        }
    }

    // Puts a small shell script named `name` into a directory that launches can put on PATH.
    void fake_program(const std::string& name, const std::string& body) {
        auto path = m_bin / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string bin_dir() const { return m_bin.string(); }

    ShellProcess launch(LaunchOptions options = {}) {
        if (!options.set_env.contains("LANGUAGE")) {
            options.set_env["LANGUAGE"] = "en_US";
        }
        ShellProcess process = ShellProcess::launch(options);
        m_error_paths.push_back(process.standard_error_path());
        return process;
    }

    // The next report of a page, or nothing when none comes in time or the program ends first.
    std::optional<nlohmann::json> report_from(ShellProcess& shell,
                                              std::chrono::milliseconds timeout = kLoadTimeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (auto report = m_platform.wait_report(std::chrono::milliseconds(200))) {
                return report;
            }
            if (shell.wait_exit(std::chrono::milliseconds(0))) {
                return m_platform.wait_report(std::chrono::milliseconds(200));
            }
        }
        return std::nullopt;
    }

    // Runs script in the page that runs `control()` and answers what it settled with.
    nlohmann::json in_page(ShellProcess& shell, const std::string& script,
                           const std::string& target = "main") {
        m_platform.push_command(script, target);
        auto report = report_from(shell, std::chrono::seconds(20));
        return report ? *report : nlohmann::json("no answer from the page");
    }

    FakePlatform m_platform;
    std::filesystem::path m_bin;
    std::vector<std::string> m_error_paths;
    static inline int s_bins = 0;
};

}  // namespace kelvo::e2e
