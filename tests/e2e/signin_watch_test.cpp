#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "shared-signin/src/signout_stamp.h"
#include "shared-signin/src/wall_clock.h"
#include "tests/e2e/signin_support.h"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

const std::string kStart = "https://app.kelvo.io/app/start?tab=1";
constexpr char kWatcherThread[] = "signout-watch";
constexpr char kElsewhereLine[] =
    "[kelvo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in "
    "wall\n";
constexpr char kSetCookie[] =
    "document.cookie = 'mine=1; Path=/; Secure; Max-Age=3600'; localStorage.setItem('k', 'v'); "
    "document.cookie";

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

int watcher_threads(pid_t pid) {
    auto names = thread_names(pid);
    return static_cast<int>(std::count(names.begin(), names.end(), kWatcherThread));
}

class SignoutWatcher : public SigninE2E {
protected:
    // A sign-out everywhere made by a second process of the program.
    void sign_out_from_another_process() {
        auto other = launch({.args = {"--kelvo-signout"}});
        ASSERT_EQ(other.wait_exit(20s), std::optional<int>(0)) << other.standard_error();
    }
    static void write_stamp(std::int64_t stamp) {
        ASSERT_TRUE(signin::write_signed_out_at(signin::signin_dir(), stamp));
    }
};

TEST_F(SignoutWatcher, SignOutElsewhereClearsTheAppWithinARound) {
    auto shell = launch_signin({.args = {kStart}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    EXPECT_EQ(watcher_threads(shell.pid()), 1);
    ASSERT_EQ(in_page(shell, kSetCookie), "mine=1");

    sign_out_from_another_process();
    const auto signed_out = Clock::now();
    ASSERT_TRUE(wait_for_stderr(shell, kElsewhereLine, 10s)) << shell.standard_error();
    const auto noticed = Clock::now();
    auto page = next_load_report(shell, 20s);
    ASSERT_TRUE(page) << shell.standard_error();
    const auto reloaded = Clock::now();

    // The start address again, not the panel address, with this app's data gone.
    EXPECT_EQ((*page)["href"], kStart);
    EXPECT_EQ((*page)["cookie"], "");
    EXPECT_EQ((*page)["stored"], nullptr);
    // One round is 1.5 s; a loaded machine may add a little to the reading of the output.
    EXPECT_LE(noticed - signed_out, 3s);
    std::printf("sign-out elsewhere noticed after %.2f s, start address shown after %.2f s\n",
                seconds(noticed - signed_out), seconds(reloaded - signed_out));
    EXPECT_EQ(count_in_stderr(shell, kElsewhereLine), 1);
}

TEST_F(SignoutWatcher, FocusGainNoticesASignOutBeforeTheNextRound) {
    // A stamp from before the start: the start-up takes it as seen.
    write_stamp(1000);
    auto shell = launch_signin({.args = {kStart}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    auto main_window = window_titled(shell.pid(), "Dravix", 20s);
    ASSERT_TRUE(main_window);
    // A second window takes the focus away from window "main".
    ASSERT_EQ(in_page(shell,
                      "invoke('kelvo_open_window', {url: "
                      "'https://app.kelvo.io/app/dravix?control=other', label: "
                      "'kelvo-battle-1', title: 'other'})")["ok"],
              true);
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    auto other_window = window_titled(shell.pid(), "other", 20s);
    ASSERT_TRUE(other_window);

    // The watcher's rounds show as reads of the stamp file.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, signin::signin_dir().c_str(), IN_CLOSE_NOWRITE), 0);
    auto drain_reads = [&] {
        char buffer[4096];
        int reads = 0;
        ssize_t got;
        while ((got = ::read(watch, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && std::string_view(event->name) == signin::kSignedOutAtName) {
                    ++reads;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
        return reads;
    };

    // A round of the watcher has just ended when its read shows: the next is 1.5 s away. A sign-out
    // then followed at once by a focus gain must be noticed well before that. On a machine too
    // busy for that, another attempt is made.
    bool by_focus = false;
    for (int attempt = 0; attempt < 4 && !by_focus; ++attempt) {
        run_command({"wmctrl", "-i", "-a", *other_window});
        std::this_thread::sleep_for(500ms);
        const int before = count_in_stderr(shell, kElsewhereLine);
        drain_reads();
        ASSERT_TRUE(eventually([&] { return drain_reads() > 0; }, 5s));
        const auto round = Clock::now();
        write_stamp(signin::now_unix_ms() + attempt);
        run_command({"wmctrl", "-i", "-a", *main_window});
        ASSERT_TRUE(eventually([&] { return count_in_stderr(shell, kElsewhereLine) > before; }, 5s))
            << shell.standard_error();
        const auto noticed = Clock::now() - round;
        std::printf("attempt %d: noticed %.2f s after the watcher's round\n", attempt + 1,
                    seconds(noticed));
        by_focus = noticed < 1200ms;
        ASSERT_TRUE(next_load_report(shell, 20s)) << shell.standard_error();
    }
    ::close(watch);
    EXPECT_TRUE(by_focus) << "every sign-out waited for the watcher's next round";
}

TEST_F(SignoutWatcher, AnOlderStampTriggersNothing) {
    write_stamp(5000);
    auto shell = launch_signin({.args = {kStart}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    ASSERT_EQ(in_page(shell, kSetCookie), "mine=1");
    write_stamp(4000);
    // Two rounds later nothing has happened.
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(in_page(shell, "document.cookie"), "mine=1");
    EXPECT_EQ(count_in_stderr(shell, "signed out elsewhere"), 0);
}

TEST_F(SignoutWatcher, SwitchedOffThereIsNoWatcher) {
    auto shell = launch_signin({.args = {kStart}, .set_env = {{"KELVO_SHARED_SIGNIN", "0"}}});
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    ASSERT_EQ(in_page(shell, kSetCookie), "mine=1");
    EXPECT_EQ(watcher_threads(shell.pid()), 0);
    sign_out_from_another_process();
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(in_page(shell, "document.cookie"), "mine=1");
    EXPECT_EQ(count_in_stderr(shell, "signed out elsewhere"), 0);
    EXPECT_EQ(watcher_threads(shell.pid()), 0);
}

TEST_F(SignoutWatcher, TheWatcherEndsWithTheMainWindow) {
    auto shell = launch_signin();
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    ASSERT_EQ(in_page(shell,
                      "invoke('kelvo_open_window', {url: "
                      "'https://app.kelvo.io/app/dravix?control=other', label: "
                      "'kelvo-battle-1', title: 'other'})")["ok"],
              true);
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    auto main_window = window_titled(shell.pid(), "Dravix", 20s);
    ASSERT_TRUE(main_window);
    ASSERT_EQ(watcher_threads(shell.pid()), 1);
    run_command({"wmctrl", "-i", "-c", *main_window});
    // The other window keeps the program running; the watcher's next sign of life fails.
    EXPECT_TRUE(eventually([&] { return watcher_threads(shell.pid()) == 0; }, 10s));
    EXPECT_FALSE(shell.wait_exit(0ms));
}

}  // namespace
}  // namespace kelvo::e2e
