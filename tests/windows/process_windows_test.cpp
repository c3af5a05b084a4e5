// Child processes through CreateProcessW: the command line that a child reads back, captured
// output, exit codes, handle inheritance, and the installer launch through cmd's start.

#include "platform/process.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/env.h"
#include "platform/windows_command_line.h"
#include "tests/windows/windows_test_support.h"

namespace kelvo::platform {
namespace {

std::string child_path() {
    return (test::executable_dir() / "windows_test_child.exe").string();
}

TEST(WindowsProcess, TheChildReadsBackEveryArgumentAsGiven) {
    struct Case {
        const char* name;
        std::string argument;
    } cases[] = {
        {"plain", "plain"},
        {"empty", ""},
        {"blank", "two words"},
        {"tab", "a\tb"},
        {"quote", "say \"hi\""},
        {"lone quote", "\""},
        {"backslashes", "C:\\dir\\file"},
        {"backslash before a quote", "a\\\"b"},
        {"two backslashes before a quote", "a\\\\\"b"},
        {"trailing backslash with a blank", "C:\\a dir\\"},
        {"trailing backslashes", "x\\\\"},
        {"only backslashes and a blank", "\\\\ \\"},
        {"non-ASCII", "fa \xd9\x81\xd8\xa7\xd8\xb1\xd8\xb3\xdb\x8c"},
        {"slashes of a switch", "/UPDATE"},
    };
    std::vector<std::string> args{"args"};
    std::string expected;
    for (const auto& c : cases) {
        args.push_back(c.argument);
        expected += test::hex_of(c.argument) + "\n";
    }
    auto out = run_process_for_output({child_path(), args, kCreateNoWindow});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_status, 0);
    EXPECT_EQ(out->standard_output, expected);

    // One at a time as well, so that a failure names its case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto one = run_process_for_output({child_path(), {"args", c.argument}});
        ASSERT_TRUE(one) << one.error();
        EXPECT_EQ(one->standard_output, test::hex_of(c.argument) + "\n");
    }
}

TEST(WindowsProcess, CapturesBothStreamsAndTheExitCode) {
    auto out = run_process_for_output({child_path(), {"exit", "7", "out text"}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_status, 7);
    EXPECT_EQ(out->standard_output, "out text");
    EXPECT_EQ(out->standard_error, "err");

    auto status = run_process_for_status({child_path(), {"exit", "3", "x"}}, ChildOutput::Discard);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, 3);
}

TEST(WindowsProcess, LargeOutputOnBothStreamsDoesNotStall) {
    // Far more than a pipe holds, on both streams in turn: reading one stream to its end before
    // the other would leave the child blocked on the second.
    auto out = run_process_for_output({child_path(), {"flood", "1048576"}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->exit_status, 0);
    EXPECT_EQ(out->standard_output, std::string(1048576, 'o'));
    EXPECT_EQ(out->standard_error, std::string(1048576, 'e'));
}

TEST(WindowsProcess, AMissingProgramIsAFailure) {
    EXPECT_FALSE(run_process_for_output({"kelvo-no-such-program", {}}));
    EXPECT_FALSE(start_process({"kelvo-no-such-program", {}}));
    EXPECT_FALSE(run_process_for_status({"C:\\no\\such\\program.exe", {}}));
    EXPECT_FALSE(run_process_for_output({"", {}}));
}

TEST(WindowsProcess, ProgramsAreFoundThroughPathWithExeAdded) {
    // reg and cmd live in the system directory, which is on PATH.
    auto out = run_process_for_output({"cmd", {"/C", "echo found"}, kCreateNoWindow});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->standard_output, "found\r\n");
}

TEST(WindowsProcess, TheChildInheritsNoOtherHandle) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE event = CreateEventW(&attributes, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto value = std::to_string(reinterpret_cast<std::uintptr_t>(event));
    auto out = run_process_for_output({child_path(), {"handle", value}});
    CloseHandle(event);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->standard_output, "not inherited");
}

TEST(WindowsProcess, OwnExecutablePathIsThisTest) {
    auto path = own_executable_path();
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->ends_with("windows_platform_tests.exe")) << *path;
}

// The launch of a downloaded ".exe" installer: cmd /C start "" <path> /S /UPDATE /R, without a
// console window and with both output streams on the null device.
TEST(WindowsProcess, AnInstallerStartedThroughCmdGetsExactlyItsThreeSwitches) {
    test::WindowsTempDir dir("update dir");
    const auto installer = dir.path() / "Setup Installer.exe";
    const auto fake = test::executable_dir() / "fake_installer.exe";
    ASSERT_TRUE(CopyFileW(fake.wstring().c_str(), installer.wstring().c_str(), FALSE));
    const auto record = dir.path() / "arguments.txt";
    ASSERT_TRUE(write_env("KELVO_TEST_INSTALLER_RECORD", record.string()));

    const ProcessCommand launch{
        "cmd", {"/C", "start", "", installer.string(), "/S", "/UPDATE", "/R"}, kCreateNoWindow};
    auto line = windows_command_line(launch.program, launch.args);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "cmd /C start \"\" \"" + installer.string() + "\" /S /UPDATE /R");
    ASSERT_TRUE(start_process(launch, ChildOutput::Discard));

    // start returns before the installer runs; wait for its record with a generous deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(test::read_whole_file(record), "/S\n/UPDATE\n/R\n");
    // The installer may still be exiting; let it go before the directory is removed.
    std::error_code busy;
    for (int i = 0; i < 100 && !std::filesystem::remove(installer, busy); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace
}  // namespace kelvo::platform
