#include "platform/process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kelvo::platform {
namespace {

TEST(Process, CapturesBothStreamsAndExitStatus) {
    auto out = run_process_for_output({"sh", {"-c", "printf out; printf err >&2; exit 3"}});
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->standard_output, "out");
    EXPECT_EQ(out->standard_error, "err");
    EXPECT_EQ(out->exit_status, 3);
}

TEST(Process, StandardInputIsEmpty) {
    auto out = run_process_for_output({"sh", {"-c", "wc -c"}});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->standard_output, "0\n");
}

TEST(Process, LargeOutputOnBothStreamsDoesNotDeadlock) {
    auto out = run_process_for_output(
        {"sh", {"-c", "head -c 200000 /dev/zero; head -c 200000 /dev/zero >&2"}});
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->standard_output.size(), 200000u);
    EXPECT_EQ(out->standard_error.size(), 200000u);
}

TEST(Process, MissingProgramIsAnError) {
    EXPECT_FALSE(run_process_for_output({"kelvo-no-such-program", {}}).has_value());
    EXPECT_FALSE(start_process({"kelvo-no-such-program", {}}).has_value());
}

TEST(Process, RunForStatusAnswersTheExitCode) {
    auto status = run_process_for_status({"sh", {"-c", "exit 7"}});
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(*status, 7);

    auto killed = run_process_for_status({"sh", {"-c", "kill -9 $$"}});
    ASSERT_TRUE(killed.has_value()) << killed.error();
    EXPECT_EQ(*killed, -1);

    EXPECT_FALSE(run_process_for_status({"kelvo-no-such-program", {}}).has_value());
}

// The child compares its own output streams with the null device and with this process's
// streams, which it inherits unless they are discarded.
TEST(Process, OutputGoesWhereAsked) {
    const std::string both_null =
        "[ /proc/self/fd/1 -ef /dev/null ] && [ /proc/self/fd/2 -ef /dev/null ]";
    const std::string both_inherited =
        "[ /proc/self/fd/1 -ef /proc/$PPID/fd/1 ] && [ /proc/self/fd/2 -ef /proc/$PPID/fd/2 ]";

    auto discarded = run_process_for_status({"sh", {"-c", both_null}}, ChildOutput::Discard);
    ASSERT_TRUE(discarded.has_value()) << discarded.error();
    EXPECT_EQ(*discarded, 0);

    auto inherited = run_process_for_status({"sh", {"-c", both_inherited}});
    ASSERT_TRUE(inherited.has_value()) << inherited.error();
    EXPECT_EQ(*inherited, 0);
}

// A started child writes its pid and whether its output streams are the null device, then exits;
// the waiter must collect it, so its /proc entry disappears instead of staying as a zombie.
TEST(Process, StartedChildWithDiscardedOutputIsReaped) {
    char pattern[] = "/tmp/kelvo-process-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const auto report = dir / "report";
    const auto partial = dir / "report.partial";
    const std::string script =
        "if [ /proc/self/fd/1 -ef /dev/null ] && [ /proc/self/fd/2 -ef /dev/null ]; then s=null; "
        "else s=other; fi; echo \"$$ $s\" > '" +
        partial.string() + "'; mv '" + partial.string() + "' '" + report.string() + "'";
    ASSERT_TRUE(start_process({"sh", {"-c", script}}, ChildOutput::Discard).has_value());

    // The child runs on its own; wait for its report (a generous limit, not a timing check).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(report) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(report);
    long pid = 0;
    std::string streams;
    in >> pid >> streams;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(streams, "null");

    const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
    while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(std::filesystem::exists(proc)) << "the child was not reaped";
    std::filesystem::remove_all(dir);
}

// Descriptors of this process, with and without the close-on-exec flag, reach no child: each
// child lists its own open descriptors.
TEST(Process, ChildrenGetTheThreeStandardDescriptorsOnly) {
    const int inherited = ::open("/dev/null", O_RDONLY);
    const int closed_on_exec = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(inherited, 3);
    ASSERT_GE(closed_on_exec, 3);
    // The shell lists its own descriptors with a child of its own, so the listing itself adds
    // none to them; a file to write to replaces its standard output for good ("exec >"), so
    // the shell keeps no saved copy of it either.
    const std::string list = "ls /proc/$$/fd";

    auto output = run_process_for_output({"sh", {"-c", list}});
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->standard_output, "0\n1\n2\n");

    char pattern[] = "/tmp/kelvo-process-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const auto status_list = dir / "status";
    const auto started_list = dir / "started";
    auto status =
        run_process_for_status({"sh", {"-c", "exec > '" + status_list.string() + "'; " + list}});
    ASSERT_TRUE(status.has_value()) << status.error();
    ASSERT_TRUE(start_process({"sh",
                               {"-c", "(" + list + ") > '" + started_list.string() +
                                          ".partial' && mv '" + started_list.string() +
                                          ".partial' '" + started_list.string() + "'"}},
                              ChildOutput::Discard)
                    .has_value());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(started_list) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(status_list), "0\n1\n2\n");
    EXPECT_EQ(read(started_list), "0\n1\n2\n");
    ::close(inherited);
    ::close(closed_on_exec);
    std::filesystem::remove_all(dir);
}

TEST(Process, RunWithinALimitAnswersOrKillsAndReapsTheChild) {
    using namespace std::chrono_literals;
    EXPECT_EQ(run_process_for_status_within({"sh", {"-c", "exit 3"}}, 20s), 3);
    EXPECT_FALSE(run_process_for_status_within({"kelvo-no-such-program", {}}, 20s).has_value());

    char pattern[] = "/tmp/kelvo-process-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const auto pid_file = dir / "pid";
    // The shell becomes the sleeping program, so the pid it writes is the hanging child's.
    const std::string hang = "echo $$ > '" + pid_file.string() + "'; exec sleep 600";
    const auto started = std::chrono::steady_clock::now();
    // A limit long enough for the shell to write its pid first, also on a loaded machine.
    auto hung = run_process_for_status_within({"sh", {"-c", hang}}, 3s, ChildOutput::Discard);
    ASSERT_FALSE(hung.has_value());
    EXPECT_EQ(hung.error(), "timed out after 3000 ms");
    // Not a timing check: only that the call did not wait for the child's end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 120s);

    long pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    // Killed and reaped before the call returned: no process, not even a zombie, is left.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("/proc") / std::to_string(pid)));
    std::filesystem::remove_all(dir);
}

TEST(Process, OwnExecutableIsThisTest) {
    auto path = own_executable_path();
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->ends_with("platform_tests"));
}

}  // namespace
}  // namespace kelvo::platform
