/*
 * Runs the program's sign-in switches as a command-line user would and checks exit code, both
 * output streams and the traces left in the keyring, the sign-out stamp and the platform's request
 * list. The fixture's run() launches without a display and waits for the end, so these switches
 * must finish without opening a window. The last test does the reverse: arguments that merely
 * resemble a switch must start the windowed shell.
 */
#include <gtest/gtest.h>

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/signout_stamp.h"
#include "tests/e2e/signin_support.h"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

// What one finished run left behind; exit is empty when the program did not end in time, and took
// covers launch to exit.
struct SwitchRun {
    std::optional<int> exit;
    std::string out;
    std::string err;
    std::chrono::steady_clock::duration took;
};

class SigninSwitches : public SigninE2E {
protected:
    // Runs the program with `args` and no display at all.
    SwitchRun run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        const auto started = std::chrono::steady_clock::now();
        auto process = launch({.args = std::move(args),
                               .set_env = std::move(env),
                               .unset_env = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"}});
        SwitchRun result;
        // Waiting comes before reading the two streams, so that they hold the complete output.
        result.exit = process.wait_exit(30s);
        result.took = std::chrono::steady_clock::now() - started;
        result.out = process.standard_output();
        result.err = process.standard_error();
        return result;
    }
};

TEST_F(SigninSwitches, StateReportsTheStoredRecord) {
    auto run_state = [&](std::map<std::string, std::string> env = {}) {
        return run({"--kelvo-signin-state"}, std::move(env));
    };
    auto none = run_state();
    EXPECT_EQ(none.exit, std::optional<int>(0));
    EXPECT_EQ(none.out, "shared sign-in: signed out\n");
    EXPECT_EQ(none.err, "");

    plant_record("user-1", kOldRefresh);
    auto stored = run_state();
    EXPECT_EQ(stored.exit, std::optional<int>(0));
    EXPECT_EQ(stored.out, "shared sign-in: signed in\n");
    // The switch does not depend on the windowed shell's switch.
    EXPECT_EQ(run_state({{"KELVO_SHARED_SIGNIN", "0"}}).out, "shared sign-in: signed in\n");
    // Both switches: only the state line, and the record stays.
    auto both = run({"--kelvo-signout", "--kelvo-signin-state"});
    // Asking for the state wins over signing out, whatever the order of the arguments: here the
    // sign-out comes first and still does nothing.
    EXPECT_EQ(both.exit, std::optional<int>(0));
    EXPECT_EQ(both.out, "shared sign-in: signed in\n");
    EXPECT_TRUE(stored_record());
    EXPECT_TRUE(signin_paths().empty());
    // Zero is what a directory without a stamp reads as.
    EXPECT_EQ(signin::read_signed_out_at(signin::signin_dir()), 0);
}

TEST_F(SigninSwitches, SignOutRemovesTheRecordAndStamps) {
    serve_signin({});
    plant_record("user-1", kOldRefresh);
    // After an address, the switch still counts.
    auto removed = run({"https://app.kelvo.io/app/x", "--kelvo-signout"});
    EXPECT_EQ(removed.exit, std::optional<int>(0)) << removed.err;
    EXPECT_EQ(removed.out, "shared sign-in: signed out (record removed)\n");
    EXPECT_EQ(removed.err, "");
    EXPECT_FALSE(stored_record());
    const auto seen = signin_requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/auth/logout");
    EXPECT_EQ(seen[0].body,
              std::string(R"({"everywhere":true,"refreshToken":")") + kOldRefresh + "\"}");
    const auto first = signin::read_signed_out_at(signin::signin_dir());
    EXPECT_GT(first, 0);

    auto again = run({"--kelvo-signout"});
    EXPECT_EQ(again.exit, std::optional<int>(0));
    EXPECT_EQ(again.out, "shared sign-in: signed out (no record)\n");
    // Without a record there is no token to send, so the request count stays at one, yet the stamp
    // must still grow for the watchers of running shells to notice.
    EXPECT_GT(signin::read_signed_out_at(signin::signin_dir()), first);
    EXPECT_EQ(signin_requests().size(), 1u);
}

TEST_F(SigninSwitches, SignOutAgainstAHeldLockIsBusy) {
    plant_record("user-1", kOldRefresh);
    auto lock = signin::acquire_device_lock(signin::signin_dir(), 1s);
    ASSERT_TRUE(lock);
    auto busy = run({"--kelvo-signout"});
    // Released before the checks, which need just the collected result.
    signin::release_device_lock(*lock);
    EXPECT_EQ(busy.exit, std::optional<int>(2));
    EXPECT_EQ(busy.out, "");
    EXPECT_EQ(busy.err, "shared sign-in: sign-out failed (busy)\n");
    // The program waits 3 s for the lock before it reports busy, and without the lock it must not
    // touch the record.
    EXPECT_GE(busy.took, 3s);
    EXPECT_TRUE(stored_record());
}

TEST_F(SigninSwitches, LookAlikesStartTheWindowedShell) {
    for (const std::string arg : {"--kelvo-signout=x", "--KELVO-SIGNOUT"}) {
        SCOPED_TRACE(arg);
        auto shell = launch({.args = {arg}});
        EXPECT_TRUE(window_titled(shell.pid(), "Dravix", 20s)) << shell.standard_error();
        EXPECT_TRUE(wait_for_stderr(shell, "[kelvo-signin] start: own sign-in (no-record)\n", 5s));
        // A wait of 0 ms is a mere poll; an empty result means that the shell is still running.
        EXPECT_FALSE(shell.wait_exit(0ms));
    }
}

}  // namespace
}  // namespace kelvo::e2e
