// Faults from outside while the real program runs: a web process killed, the keyring daemon gone
// and back, a platform that takes connections and never answers or cuts its replies short. Each
// test asserts what the user sees and that nothing stored is lost.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <set>
#include <thread>

#include "kelvo/build_config.h"
#include "shared-signin/src/device_lock.h"
#include "tests/e2e/signin_support.h"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const std::string kPanel(build::kPanelStartUrl);

json refused(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char process_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

bool alive(pid_t pid) {
    const char state = process_state(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

void descendants_named(pid_t pid, const std::string& prefix, std::set<pid_t>& out) {
    for (pid_t child : child_processes(pid)) {
        if (process_name(child).starts_with(prefix) && alive(child)) {
            out.insert(child);
        }
        descendants_named(child, prefix, out);
    }
}

// WebKit's web processes below the shell (inside their bubblewrap containers).
std::set<pid_t> web_processes(pid_t shell) {
    std::set<pid_t> found;
    descendants_named(shell, "WebKitWebProces", found);
    return found;
}

// Every live process of this test's own process namespace with the name `name` (as /proc/comm
// shows it, 15 characters at most).
std::vector<pid_t> processes_named(const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string base = entry.path().filename();
        if (base.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = std::stoi(base);
        if (process_name(pid) == name && alive(pid)) {
            found.push_back(pid);
        }
    }
    return found;
}

class Faults : public SigninE2E {
protected:
    // Reports until one of each kind came: the load of `target`'s page and one other answer.
    struct LoadAndAnswer {
        std::optional<json> load;
        std::optional<json> answer;
    };
    LoadAndAnswer load_and_answer(ShellProcess& shell, const std::string& target) {
        LoadAndAnswer seen;
        const auto end = std::chrono::steady_clock::now() + kLoadTimeout;
        while ((!seen.load || !seen.answer) && std::chrono::steady_clock::now() < end) {
            auto report = report_from(shell, 2s);
            if (!report) {
                continue;
            }
            if (report->is_object() && report->value("loaded", false)) {
                if ((*report)["target"] == target) {
                    seen.load = report;
                }
            } else {
                seen.answer = report;
            }
        }
        return seen;
    }
    size_t requests_to(const std::string& path) {
        size_t count = 0;
        for (const auto& request : m_platform.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }
};

TEST_F(Faults, KilledWebProcessReloadsItsWindowAndTheOthersCarryOn) {
    serve_signin({});
    // Tickets are answered after a pause, so that a call is in flight when a process dies.
    m_platform.on_post("/api/sso/ticket", [](const SeenRequest&) {
        std::this_thread::sleep_for(3s);
        return test::FakeReply::json(200, std::string(R"({"ticket":")") + kTicket + R"("})");
    });
    auto shell = launch_signin();
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    std::set<pid_t> main_process;
    ASSERT_TRUE(
        eventually([&] { return (main_process = web_processes(shell.pid())).size() == 1; }, 10s))
        << main_process.size() << " web processes before the second window";

    ASSERT_EQ(in_page(shell,
                      "invoke('kelvo_open_window', {url: "
                      "'https://app.kelvo.io/app/dravix?control=battle', label: "
                      "'kelvo-battle-1'})"),
              ok(nullptr));
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    std::set<pid_t> battle_process;
    ASSERT_TRUE(eventually(
        [&] {
            battle_process = web_processes(shell.pid());
            for (pid_t pid : main_process) {
                battle_process.erase(pid);
            }
            return battle_process.size() == 1;
        },
        10s));
    const pid_t main_pid = *main_process.begin();
    const pid_t battle_pid = *battle_process.begin();

    // The second window's process dies while window "main" waits for the platform.
    m_platform.push_command("invoke('kelvo_signin_mint', {access: 'a'})", "main");
    ASSERT_TRUE(eventually([&] { return requests_to("/api/sso/ticket") == 1; }, 20s));
    ASSERT_EQ(kill(battle_pid, SIGKILL), 0);
    auto seen = load_and_answer(shell, "battle");
    ASSERT_TRUE(seen.load) << shell.standard_error();
    EXPECT_EQ(seen.answer, std::optional<json>(ok(true)));
    EXPECT_EQ((*seen.load)["href"], "https://app.kelvo.io/app/dravix?control=battle");
    // A call of the reloaded page is answered (with the word for a window of another label).
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')", "battle"), refused("no"));
    EXPECT_TRUE(wait_for_stderr(
        shell, "the web process of window `kelvo-battle-1` crashed; reloading the page\n", 5s))
        << shell.standard_error();
    EXPECT_FALSE(web_processes(shell.pid()).contains(battle_pid));

    // Now window "main"'s own process dies with a call in flight. The shell still finishes the
    // job (the record is written whole), the page comes back and answers, and the lost call's
    // answer goes nowhere.
    m_platform.push_command("invoke('kelvo_signin_mint', {access: 'b'})", "main");
    ASSERT_TRUE(eventually([&] { return requests_to("/api/sso/ticket") == 2; }, 20s));
    ASSERT_EQ(kill(main_pid, SIGKILL), 0);
    auto reload = next_load_report(shell);
    ASSERT_TRUE(reload) << shell.standard_error();
    EXPECT_EQ((*reload)["href"], kPanel);
    EXPECT_TRUE(eventually([&] { return requests_to("/api/sso/client-session") == 2; }, 20s));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", true}}));
    EXPECT_EQ(in_page(shell, "1", "battle"), json(1));
    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->refresh_token(), kMintedRefresh);
    EXPECT_EQ(count_in_stderr(shell, "reloading the page\n"), 2) << shell.standard_error();
    EXPECT_FALSE(shell.wait_exit(0ms));
}

TEST_F(Faults, KeyringDaemonGoneAndBack) {
    serve_signin({});
    auto shell = launch_signin();
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    ASSERT_EQ(in_page(shell, "invoke('kelvo_signin_mint', {access: 'a'})"), ok(true));
    const auto record_before = stored_record();
    ASSERT_TRUE(record_before);

    auto daemons = processes_named("gnome-keyring-d");
    ASSERT_EQ(daemons.size(), 1u);
    ASSERT_EQ(kill(daemons.front(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return !alive(daemons.front()); }, 5s));

    // A timer in the page counts while the commands run: the event loop is never held for long.
    ASSERT_EQ(in_page(shell,
                      "window.__ticks = 0; window.__gap = 0; window.__last = Date.now(); "
                      "setInterval(function () { var now = Date.now(); "
                      "window.__gap = Math.max(window.__gap, now - window.__last); "
                      "window.__last = now; window.__ticks++; }, 50); 1"),
              json(1));
    // One at a time: run together, they would wait for each other's device lock and some
    // would answer "busy" instead.
    struct Case {
        const char* call;
        json answer;
    } cases[] = {
        {"invoke('kelvo_signin_state')", ok({{"signed_in", false}})},
        {"invoke('kelvo_signin_mint', {access: 'a'})", refused("no-vault")},
        {"invoke('kelvo_signin_share', {ticket: 't'})", refused("no-vault")},
        {"invoke('kelvo_signin_forget')", refused("no-vault")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(in_page(shell, c.call), c.answer) << shell.standard_error();
        const auto took = std::chrono::steady_clock::now() - started;
        std::printf("%s without a keyring answered in %.1f s\n", c.call,
                    std::chrono::duration<double>(took).count());
    }
    const json gap = in_page(shell, "window.__gap");
    std::printf("longest gap between page timer ticks: %s ms\n", gap.dump().c_str());
    EXPECT_LT(gap.get<int>(), 7000);

    // The switches, in a second process on the same session bus.
    auto state = launch({.args = {"--kelvo-signin-state"},
                         .unset_env = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"}});
    ASSERT_EQ(state.wait_exit(30s), std::optional<int>(0)) << state.standard_error();
    EXPECT_EQ(state.standard_output(), "shared sign-in: signed out\n");
    auto signout = launch(
        {.args = {"--kelvo-signout"}, .unset_env = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"}});
    EXPECT_EQ(signout.wait_exit(30s), std::optional<int>(2)) << signout.standard_error();
    // (libsecret may add a warning of its own when the daemon that the bus started dies under
    // it.)
    EXPECT_TRUE(signout.standard_error().ends_with("shared sign-in: sign-out failed (no-vault)\n"))
        << signout.standard_error();

    // The daemon comes back (replacing any that the bus started on demand, which holds the
    // keyring locked): the record is still there and everything works again.
    run_command({"sh", "-c",
                 "printf %s pw | gnome-keyring-daemon --replace --unlock --components=secrets "
                 ">/dev/null 2>&1"});
    EXPECT_TRUE(eventually([&] { return stored_record().has_value(); }, 20s)) << [] {
        auto loaded = signin::load_shared_record(signin::vault_entry_names());
        return loaded ? std::string(*loaded ? "record" : "none") : loaded.error().text;
    }() << run_command({"sh", "-c", "ps -ef"});
    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->refresh_token(), record_before->refresh_token());
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", true}}));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_share', {ticket: 'page-ticket'})"), ok(true));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_forget')"), ok(true));
    EXPECT_FALSE(stored_record());
    EXPECT_FALSE(shell.wait_exit(0ms));
}

// A platform that takes the connection and then never answers, or cuts its reply short.
struct StalledPlatform {
    const char* name;
    test::FakeReply::Stall stall;
    const char* partial_body;
    const char* word;  // what a command that needs the platform answers
};
void PrintTo(const StalledPlatform& platform, std::ostream* out) {
    *out << platform.name;
}
class PlatformFaults : public Faults, public testing::WithParamInterface<StalledPlatform> {};

TEST_P(PlatformFaults, StartUpIsBoundedAndCommandsAnswerTheirWord) {
    const auto& param = GetParam();
    plant_record("user-1", kOldRefresh);
    SigninService service;
    service.refresh = test::FakeReply::stalled(param.stall, param.partial_body);
    service.ticket = test::FakeReply::stalled(param.stall, param.partial_body);
    serve_signin(service);
    const auto started = std::chrono::steady_clock::now();
    auto shell = launch_signin();
    auto page = next_load_report(shell, 60s);
    ASSERT_TRUE(page) << shell.standard_error();
    const auto waited = std::chrono::steady_clock::now() - started;
    std::printf("%s: window \"main\" loaded after %.1f s\n", param.name,
                std::chrono::duration<double>(waited).count());
    // The sign-in requests give up after 8 s at the most; then the start address loads.
    EXPECT_LE(waited, 8s + kLoadTimeout / 2);
    EXPECT_EQ((*page)["href"], kPanel);
    EXPECT_EQ(count_in_stderr(shell, "[kelvo-signin] start: own sign-in (offline)\n"), 1)
        << shell.standard_error();

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_mint', {access: 'a'})"), refused(param.word));
    std::printf("%s: mint answered after %.1f s\n", param.name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    EXPECT_EQ(in_page(shell, "invoke('kelvo_signin_state')"), ok({{"signed_in", true}}));
    // Nothing was lost: the stored record is the one from before.
    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->refresh_token(), kOldRefresh);
}

INSTANTIATE_TEST_SUITE_P(
    E2E, PlatformFaults,
    testing::Values(
        StalledPlatform{"NeverAnswers", test::FakeReply::Stall::BeforeHead, "", "unavailable"},
        StalledPlatform{"StopsMidBody", test::FakeReply::Stall::InBody, R"({"tok)", "bad-reply"},
        StalledPlatform{"ClosesMidBody", test::FakeReply::Stall::CutInBody, R"({"token":"x","refr)",
                        "bad-reply"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo::e2e

namespace kelvo::e2e {
namespace {

TEST_F(Faults, LockOfAKilledOperationIsTakenOverWhenStale) {
    plant_record("user-1", kOldRefresh);
    SigninService service;
    service.client_session = test::FakeReply::stalled(test::FakeReply::Stall::BeforeHead);
    serve_signin(service);
    const auto lock_file = signin::signin_dir() / signin::kDeviceLockName;
    std::chrono::steady_clock::time_point locked_at;
    std::optional<signin::SharedRecord> before;
    {
        auto shell = launch_signin();
        ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
        // (The start-up hand-off has refreshed the record by now.)
        before = stored_record();
        ASSERT_TRUE(before);
        // The mint holds the lock while it waits for the platform's client session; the
        // program dies there.
        m_platform.push_command("invoke('kelvo_signin_mint', {access: 'a'})");
        ASSERT_TRUE(eventually([&] { return requests_to("/api/sso/client-session") == 1; }, 20s));
        locked_at = std::chrono::steady_clock::now();
        ASSERT_TRUE(std::filesystem::exists(lock_file));
        ASSERT_EQ(kill(shell.pid(), SIGKILL), 0);
        ASSERT_EQ(shell.wait_exit(10s), std::optional<int>(-SIGKILL));
    }
    // The record is the one from before, whole.
    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->refresh_token(), before->refresh_token());
    ASSERT_TRUE(std::filesystem::exists(lock_file));

    // The next program's mint is busy until the dead holder's lock is 20 s old, then takes it.
    m_platform.on_post("/api/sso/client-session", [](const SeenRequest&) {
        return test::FakeReply::json(
            200, std::string(R"({"user":{"id":"user-2"},"token":"t2","refreshToken":")") +
                     kMintedRefresh + R"("})");
    });
    auto shell = launch_signin();
    ASSERT_TRUE(next_load_report(shell)) << shell.standard_error();
    json answer;
    int busy = 0;
    while ((answer = in_page(shell, "invoke('kelvo_signin_mint', {access: 'a'})")) ==
               refused("busy") &&
           std::chrono::steady_clock::now() - locked_at < 60s) {
        ++busy;
    }
    const auto taken = std::chrono::steady_clock::now() - locked_at;
    std::printf(
        "the dead holder's lock was taken over %.1f s after it was made, after %d busy "
        "answers\n",
        std::chrono::duration<double>(taken).count(), busy);
    EXPECT_EQ(answer, ok(true)) << shell.standard_error();
    EXPECT_GE(taken, 20s);
    EXPECT_GE(busy, 1);
    record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id(), "user-2");
    EXPECT_EQ(record->refresh_token(), kMintedRefresh);
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

}  // namespace
}  // namespace kelvo::e2e
