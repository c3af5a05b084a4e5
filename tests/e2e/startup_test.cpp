/*
 * Starts the shell program with chosen arguments and environment and checks what its first page
 * and its main window look like from outside. Each test launches its own shell; except where no
 * page is expected to load, it first waits for the report the page sends, which proves that the
 * page ran, and prints the shell's standard error if none comes. Window checks come after that and
 * find the window by process id and title. What settles with a delay is polled with a time limit.
 */
#include <gtest/gtest.h>

#include <thread>

#include "kelvo/build_config.h"
#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

const std::string kPanel(build::kPanelStartUrl);

TEST_F(E2E, MainWindowOpensMaximizedWithThePersianTitleOnTheStartAddress) {
    auto shell = launch({.set_env = {{"LANGUAGE", "fa_IR"}}});
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    // The globals were there before the page's own first script ran.
    EXPECT_EQ((*report)["panel"], kPanel);
    EXPECT_EQ((*report)["bootType"], "string");
    EXPECT_EQ((*report)["boot"], "");  // no `reg` on this system
    EXPECT_EQ((*report)["href"], kPanel);
    EXPECT_EQ((*report)["shell"], "object");

    auto window = window_titled(shell.pid(), "دراویکس", std::chrono::seconds(10));
    ASSERT_TRUE(window) << "no window titled with the Persian name";
    // The window manager applies the state in its own time, so it is polled. Maximized means both
    // axes; one alone would not do.
    EXPECT_TRUE(eventually(
        [&] {
            return window_has_state(*window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                   window_has_state(*window, "_NET_WM_STATE_MAXIMIZED_HORZ");
        },
        std::chrono::seconds(5)));
    save_screenshot("main-window");
}

// The fake `reg` prints one value line, and the shell turns its 1065 into the boot language "fa".
// The window title still stays in Latin script.
TEST_F(E2E, BootLanguageComesFromTheInstallerValue) {
    fake_program("reg", "echo '    Installer Language    REG_SZ    1065'");
    auto shell = launch({.path_prefix = bin_dir()});
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["boot"], "fa");
    EXPECT_TRUE(window_titled(shell.pid(), "Dravix", std::chrono::seconds(10)));
}

// Only the first argument counts. "panel" keeps the typed text, while "href" shows the web view's
// normalized form: scheme and host in lower case, "Settings" and "%41" unchanged.
TEST_F(E2E, StartAddressArgumentIsKeptAsTyped) {
    const std::string typed = "https://APP.Kelvo.IO/app/dravix/Settings?a=1&b=%41";
    auto shell = launch({.args = {typed, "https://app.kelvo.io/ignored"}});
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["panel"], typed);
    EXPECT_EQ((*report)["href"], "https://app.kelvo.io/app/dravix/Settings?a=1&b=%41");
}

TEST_F(E2E, StartAddressWithACapitalSchemeLoadsTheLocalPage) {
    // The address passes the host rule, but the first load looks for a lower-case "http".
    auto shell = launch({.args = {"HTTPS://app.kelvo.io/app/dravix"}});
    ASSERT_TRUE(window_titled(shell.pid(), "Dravix", std::chrono::seconds(20)));
    // Nothing signals that a request was not made, so the test allows two seconds for one to
    // arrive before it checks that there was none.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_TRUE(m_platform.requests().empty());
    EXPECT_FALSE(shell.wait_exit(std::chrono::milliseconds(0)));
}

// Both the http scheme and the path differ from the addresses accepted above, so this test does
// not tell which of them causes the fallback.
TEST_F(E2E, ForeignStartAddressFallsBackToThePanel) {
    auto shell = launch({.args = {"http://app.kelvo.io/app/other"}});
    auto report = report_from(shell);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["panel"], kPanel);
    EXPECT_EQ((*report)["href"], kPanel);
}

// An empty value counts as set: the first variable must stay "", and only the missing one becomes
// "1".
TEST_F(E2E, RendererFlagsAreSetOnlyWhenUnset) {
    auto shell = launch({.set_env = {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}},
                         .unset_env = {"WEBKIT_DISABLE_COMPOSITING_MODE"}});
    ASSERT_TRUE(report_from(shell)) << shell.standard_error();
    // The web view's processes inherit the shell's environment as it was when they started.
    std::map<std::string, std::string> env;
    ASSERT_TRUE(eventually(
        [&] {
            for (pid_t child : child_processes(shell.pid())) {
                env = process_environment(child);
                // Children without the variable are passed over, and the loop stops at the first
                // match, so `env` holds that child's environment for the checks below.
                if (env.contains("WEBKIT_DISABLE_COMPOSITING_MODE")) {
                    return true;
                }
            }
            return false;
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(env["WEBKIT_DISABLE_COMPOSITING_MODE"], "1");
    EXPECT_EQ(env["WEBKIT_DISABLE_DMABUF_RENDERER"], "");
}

TEST_F(E2E, MainWindowKeepsItsMinimumSize) {
    auto shell = launch();
    ASSERT_TRUE(report_from(shell)) << shell.standard_error();
    auto window = window_titled(shell.pid(), "Dravix", std::chrono::seconds(10));
    ASSERT_TRUE(window);
    // The maximized state goes first, because a window manager may not resize a window that is
    // still maximized. The 100 by 100 asked for next lies below the minimum, so the result must
    // stay at 480 by 360 or more.
    run_command({"wmctrl", "-i", "-r", *window, "-b", "remove,maximized_vert,maximized_horz"});
    run_command({"wmctrl", "-i", "-r", *window, "-e", "0,10,10,100,100"});
    std::pair<int, int> size;
    EXPECT_TRUE(eventually(
        [&] {
            size = window_size(*window);
            // A width under 1000 shows that the window has left its maximized size; measuring
            // sooner would pass without testing the minimum.
            return size.first > 0 && size.first < 1000;
        },
        std::chrono::seconds(5)));
    EXPECT_GE(size.first, 480);
    EXPECT_GE(size.second, 360);
}

TEST_F(E2E, ClosingTheLastWindowEndsTheProgramWithCodeZero) {
    auto shell = launch();
    ASSERT_TRUE(report_from(shell)) << shell.standard_error();
    auto window = window_titled(shell.pid(), "Dravix", std::chrono::seconds(10));
    ASSERT_TRUE(window);
    // This asks the window to close, as its close button does, and does not kill the process, so
    // the exit code is the program's own.
    run_command({"wmctrl", "-i", "-c", *window});
    EXPECT_EQ(shell.wait_exit(std::chrono::seconds(10)), std::optional<int>(0));
}

}  // namespace
}  // namespace kelvo::e2e
