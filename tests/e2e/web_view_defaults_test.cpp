// What a web view does where the application configures nothing: downloads, dropped files, new
// windows, keys, permission prompts, languages and media, each seen through the real program.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "kelvo/build_config.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/notification_server.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Debian 12's WebKitGTK is built without WebRTC peer connections (no GStreamer WebRTC backend),
// so `RTCPeerConnection` cannot exist there whatever the settings say.
constexpr bool kHasPeerConnections = false;

// Every panel page says that it arrived, then runs the remote-control loop under the name its
// address gives.
constexpr const char* kScenario = R"JS(
report({ arrived: location.pathname, port: location.port }).then(function () {
  control(new URLSearchParams(location.search).get("control") || "main");
});
)JS";

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs xdotool, bounded: its --sync waits for the window manager, which a stuck run must not
// turn into a hung test.
void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "20", "xdotool"});
    run_command(args);
}

// Gives the window the keyboard, then types the keys as a user would.
void press(const std::string& window, const std::string& keys) {
    xdotool({"windowactivate", "--sync", window});
    std::this_thread::sleep_for(200ms);
    xdotool({"key", "--clearmodifiers", keys});
}

size_t requests_to(FakePlatform& platform, const std::string& path) {
    size_t count = 0;
    for (const auto& request : platform.requests()) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

class WebViewDefaults : public E2E {
protected:
    void SetUp() override {
        E2E::SetUp();
        m_platform.set_scenario(kScenario);
    }
    // Starts the program and waits for its main window's page to answer.
    void start(LaunchOptions options = {}) {
        m_shell.emplace(launch(std::move(options)));
        auto main = window_titled(m_shell->pid(), "Dravix", 30s);
        ASSERT_TRUE(main) << m_shell->standard_error();
        m_main = *main;
        wait_for_new_page();
        ASSERT_EQ(in_page(*m_shell, "1"), json(1)) << m_shell->standard_error();
    }
    // Waits until a page has loaded and runs its loop; answers where it arrived.
    json wait_for_new_page() {
        auto report = report_from(*m_shell);
        EXPECT_TRUE(report && report->contains("arrived")) << (report ? report->dump() : "none");
        return report ? *report : json();
    }
    json page(const std::string& script, const std::string& target = "main") {
        return in_page(*m_shell, script, target);
    }
    fs::path downloads() const { return fs::path(std::getenv("HOME")) / "Downloads"; }

    std::optional<ShellProcess> m_shell;
    std::string m_main;
};

TEST_F(WebViewDefaults, DownloadsTakeAFreeNameAndTellTheUser) {
    auto notifications = NotificationServer::start();
    ASSERT_TRUE(notifications) << "no notification service on the test bus";
    fs::create_directories(downloads());
    const std::string first = "the user's own report\n";
    std::ofstream(downloads() / "report.txt", std::ios::binary) << first;

    test::FakeReply report;
    report.content_type = "text/plain";
    report.body = "report from the platform\n";
    report.headers.emplace("Content-Disposition", "attachment; filename=\"report.txt\"");
    m_platform.set_reply("/files/report", report);
    test::FakeReply blob;
    blob.content_type = "application/octet-stream";
    blob.body = std::string("\x00\x01\x02 binary \xff", 12);
    m_platform.set_reply("/files/data.bin", blob);
    fake_program("xdg-open", "echo \"$@\" >> \"$0.args\"");
    start({.path_prefix = bin_dir()});

    auto fetch_in_frame = [&](const std::string& path) {
        return page("var f = document.createElement('iframe'); f.src = '" + path +
                    "'; document.body.appendChild(f); 1");
    };
    ASSERT_EQ(fetch_in_frame("/files/report"), json(1));
    ASSERT_TRUE(
        eventually([&] { return read_all(downloads() / "report (1).txt") == report.body; }, 20s))
        << m_shell->standard_error();
    EXPECT_EQ(read_all(downloads() / "report.txt"), first);

    auto seen = notifications->wait_for(1, 20s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].summary, "Download complete");
    EXPECT_NE(seen[0].body.find("report (1).txt"), std::string::npos) << seen[0].body;
    EXPECT_NE(std::find(seen[0].actions.begin(), seen[0].actions.end(), "open-folder"),
              seen[0].actions.end());
    notifications->invoke_action(seen[0].id, "open-folder");
    auto opened = fs::path(bin_dir()) / "xdg-open.args";
    EXPECT_TRUE(eventually([&] { return read_all(opened) == downloads().string() + "\n"; }, 10s))
        << read_all(opened);

    // The same name again takes the next number; both earlier files stay as they were.
    ASSERT_EQ(fetch_in_frame("/files/report"), json(1));
    EXPECT_TRUE(
        eventually([&] { return read_all(downloads() / "report (2).txt") == report.body; }, 20s));
    EXPECT_EQ(read_all(downloads() / "report.txt"), first);
    EXPECT_EQ(read_all(downloads() / "report (1).txt"), report.body);

    // What the view cannot show is saved too.
    ASSERT_EQ(fetch_in_frame("/files/data.bin"), json(1));
    EXPECT_TRUE(eventually([&] { return read_all(downloads() / "data.bin") == blob.body; }, 20s));
    EXPECT_EQ(notifications->wait_for(3, 20s).size(), 3u);
    // Nothing half-written is left behind.
    for (const auto& entry : fs::directory_iterator(downloads())) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_GT(fs::file_size(entry.path()), 0u);
    }
}

TEST_F(WebViewDefaults, ADownloadThatCannotBeSavedIsReportedAndTouchesNothing) {
    auto notifications = NotificationServer::start();
    ASSERT_TRUE(notifications);
    // Something that is not a directory stands where the download directory would be.
    std::ofstream(downloads(), std::ios::binary) << "not a directory";
    test::FakeReply report;
    report.content_type = "text/plain";
    report.body = "report\n";
    report.headers.emplace("Content-Disposition", "attachment; filename=\"report.txt\"");
    m_platform.set_reply("/files/report", report);
    start();
    ASSERT_EQ(page("var f = document.createElement('iframe'); f.src = '/files/report';"
                   "document.body.appendChild(f); 1"),
              json(1));
    auto seen = notifications->wait_for(1, 20s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].summary, "Download failed");
    EXPECT_TRUE(seen[0].body.starts_with("report.txt: cannot make the download folder"))
        << seen[0].body;
    EXPECT_EQ(read_all(downloads()), "not a directory");
    EXPECT_EQ(page("1"), json(1));
}

TEST_F(WebViewDefaults, DroppedFilesNeverReplaceThePageButReachItsHandlers) {
    auto file = fs::path(std::getenv("HOME")) / "dropped.txt";
    std::ofstream(file) << "dropped file\n";
    // The drag source is built beside this test.
    auto source_path = fs::read_symlink("/proc/self/exe").parent_path() / "e2e_drag_source";
    ASSERT_TRUE(fs::exists(source_path));
    const char* source_program = source_path.c_str();
    pid_t source_pid = 0;
    // The drag source is an ordinary X client beside the program.
    source_pid = fork();
    if (source_pid == 0) {
        execl(source_program, source_program, file.c_str(), nullptr);
        _exit(127);
    }
    start();
    auto source = window_titled(source_pid, "drag source", 20s);
    ASSERT_TRUE(source);
    xdotool({"windowsize", *source, "120", "100"});
    xdotool({"windowmove", *source, "0", "880"});
    auto drag = [&] {
        xdotool({"windowraise", *source});
        xdotool({"mousemove", "--window",  *source,    "60",      "50",
                 "mousedown", "1",         "sleep",    "0.3",     "mousemove_relative",
                 "20",        "20",        "sleep",    "0.3",     "mousemove",
                 "--window",  m_main,      "400",      "300",     "sleep",
                 "0.5",       "mousemove", "--window", m_main,    "420",
                 "320",       "sleep",     "0.5",      "mouseup", "1"});
        std::this_thread::sleep_for(1s);
    };
    const std::string start_href(build::kPanelStartUrl);

    drag();
    EXPECT_EQ(page("location.href"), start_href);
    save_screenshot("file-dropped-on-panel");

    // A page that takes drops gets the drop with the file's address. (WebKitGTK hands a file
    // dragged from another program to the page as a uri-list, not as a File object.)
    ASSERT_EQ(page("window.__dropped = '';"
                   "document.addEventListener('dragover', function (e) { e.preventDefault(); });"
                   "document.addEventListener('drop', function (e) { e.preventDefault();"
                   "  window.__dropped = Array.from(e.dataTransfer.types).join(',') + ' ' +"
                   "    e.dataTransfer.files.length; }); 1"),
              json(1));
    drag();
    auto dropped = [&] { return page("window.__dropped").get<std::string>(); };
    EXPECT_TRUE(eventually([&] { return dropped().starts_with("text/uri-list"); }, 10s))
        << dropped();
    EXPECT_EQ(page("location.href"), start_href);
    kill(source_pid, SIGTERM);
    waitpid(source_pid, nullptr, 0);
}

TEST_F(WebViewDefaults, ALinkToANewWindowOpensAPopupThatCanCallNothing) {
    start();
    // The whole page is one link, so a click anywhere is the user's click on it.
    ASSERT_EQ(page("document.cookie = 'shared=yes; path=/';"
                   "var a = document.createElement('a'); a.target = '_blank';"
                   "a.href = '/app/popup?control=popup'; a.textContent = 'open';"
                   "a.style = 'position:fixed;left:0;top:0;right:0;bottom:0;display:block';"
                   "document.body.appendChild(a); 1"),
              json(1));
    xdotool({"mousemove", "--window", m_main, "300", "300", "click", "1"});
    EXPECT_EQ(wait_for_new_page()["arrived"], "/app/popup");
    auto popup = window_titled(m_shell->pid(), "panel", 20s);
    ASSERT_TRUE(popup) << m_shell->standard_error();
    EXPECT_EQ(windows_of(m_shell->pid(), 0ms, 0).size(), 2u);
    EXPECT_EQ(page("location.pathname + ' ' + document.cookie", "popup"), "/app/popup shared=yes");
    EXPECT_EQ(page("window.opener === null", "popup"), true);
    // No grant names the popup's window, so its pages do not even get the page script.
    EXPECT_EQ(page("typeof window.__KELVO_SHELL__", "popup"), "undefined");
    EXPECT_EQ(page("location.pathname"), "/app/dravix");

    m_platform.push_command("setTimeout(function () { window.close(); }, 100); 1", "popup");
    ASSERT_TRUE(report_from(*m_shell));
    EXPECT_TRUE(eventually([&] { return windows_of(m_shell->pid(), 0ms, 0).size() == 1; }, 20s));
    EXPECT_EQ(page("2"), json(2));
    EXPECT_FALSE(m_shell->wait_exit(0ms));
}

TEST_F(WebViewDefaults, KeysReloadGoBackZoomAndFind) {
    start();
    size_t loads = requests_to(m_platform, "/app/dravix");
    for (const char* keys : {"F5", "ctrl+r"}) {
        SCOPED_TRACE(keys);
        press(m_main, keys);
        EXPECT_EQ(wait_for_new_page()["arrived"], "/app/dravix");
        EXPECT_EQ(requests_to(m_platform, "/app/dravix"), loads + 1);
        loads = requests_to(m_platform, "/app/dravix");
        EXPECT_EQ(page("1"), json(1));
    }

    m_platform.push_command("setTimeout(function () { location.href = '/app/next'; }, 50); 1");
    ASSERT_TRUE(report_from(*m_shell));
    EXPECT_EQ(wait_for_new_page()["arrived"], "/app/next");
    press(m_main, "alt+Left");
    EXPECT_EQ(wait_for_new_page()["arrived"], "/app/dravix");
    press(m_main, "alt+Right");
    EXPECT_EQ(wait_for_new_page()["arrived"], "/app/next");
    // The mouse's back and forward buttons (X buttons 8 and 9).
    xdotool({"mousemove", "--window", m_main, "300", "300", "click", "8"});
    EXPECT_EQ(wait_for_new_page()["arrived"], "/app/dravix");
    xdotool({"mousemove", "--window", m_main, "300", "300", "click", "9"});
    EXPECT_EQ(wait_for_new_page()["arrived"], "/app/next");

    int width = page("innerWidth").get<int>();
    press(m_main, "ctrl+plus");
    EXPECT_TRUE(eventually([&] { return page("innerWidth").get<int>() < width; }, 10s));
    press(m_main, "ctrl+0");
    EXPECT_TRUE(eventually([&] { return page("innerWidth").get<int>() == width; }, 10s));
    press(m_main, "ctrl+minus");
    EXPECT_TRUE(eventually([&] { return page("innerWidth").get<int>() > width; }, 10s));
    press(m_main, "ctrl+0");
    EXPECT_TRUE(eventually([&] { return page("innerWidth").get<int>() == width; }, 10s));
    // Ctrl and the wheel turned up zooms in.
    xdotool({"mousemove", "--window", m_main, "300", "300", "keydown", "ctrl", "click", "4",
             "keyup", "ctrl"});
    EXPECT_TRUE(eventually([&] { return page("innerWidth").get<int>() < width; }, 10s));
    press(m_main, "ctrl+0");

    // With the find bar open, typing goes into it and not to the page; Escape gives it back.
    ASSERT_EQ(page("window.__keys = ''; document.addEventListener('keydown', function (e) {"
                   "  if (e.key.length === 1) { window.__keys += e.key; } }); 1"),
              json(1));
    press(m_main, "ctrl+f");
    xdotool({"type", "--delay", "50", "kelvo"});
    std::this_thread::sleep_for(500ms);
    save_screenshot("find-bar");
    EXPECT_EQ(page("window.__keys"), "");
    xdotool({"key", "Escape"});
    std::this_thread::sleep_for(300ms);
    xdotool({"type", "--delay", "50", "z"});
    EXPECT_TRUE(eventually([&] { return page("window.__keys") == "z"; }, 10s));

    // Ctrl+P opens the print dialog; Escape closes it and the page goes on.
    press(m_main, "ctrl+p");
    EXPECT_TRUE(eventually([&] { return windows_of(m_shell->pid(), 0ms, 0).size() == 2; }, 20s));
    save_screenshot("print-dialog");
    xdotool({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return windows_of(m_shell->pid(), 0ms, 0).size() == 1; }, 20s));
    EXPECT_EQ(page("3"), json(3));
}

TEST_F(WebViewDefaults, PermissionRequestsAskOncePerOrigin) {
    auto notifications = NotificationServer::start();
    ASSERT_TRUE(notifications);
    start();
    auto dialog_open = [&] {
        return window_titled(m_shell->pid(), "Permission request", 0ms).has_value();
    };
    // The web view lets a page ask only in answer to the user, so the user clicks the page.
    auto ask_by_click = [&] {
        EXPECT_EQ(
            page("window.__answer = 'none'; document.onclick = function () {"
                 "  Notification.requestPermission().then(function (r) { window.__answer = r; });"
                 "}; 1"),
            json(1));
        xdotool({"mousemove", "--window", m_main, "300", "300", "click", "1"});
    };
    auto answer_is = [&](const char* answer) {
        return eventually([&] { return page("window.__answer") == answer; }, 10s);
    };
    struct Case {
        const char* keys;
        const char* answer;
    } cases[] = {{"alt+a", "granted"}, {"alt+b", "denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ask_by_click();
        auto dialog = window_titled(m_shell->pid(), "Permission request", 20s);
        ASSERT_TRUE(dialog) << m_shell->standard_error();
        save_screenshot(std::string("permission-") + c.answer);
        press(*dialog, c.keys);
        EXPECT_TRUE(answer_is(c.answer));
        EXPECT_TRUE(eventually([&] { return !dialog_open(); }, 10s));
        // Asked again after a reload, the origin gets the same answer without a prompt.
        m_platform.push_command("setTimeout(function () { location.reload(); }, 50); 1");
        ASSERT_TRUE(report_from(*m_shell));
        wait_for_new_page();
        ask_by_click();
        EXPECT_TRUE(answer_is(c.answer));
        EXPECT_FALSE(dialog_open());
        if (std::string(c.answer) == "granted") {
            EXPECT_EQ(page("new Notification('Hello', { body: 'from the page' }); 1"), json(1));
            auto seen = notifications->wait_for(1, 20s);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].summary, "Hello");
            EXPECT_EQ(seen[0].body, "from the page");
            // Another origin is asked on its own.
            m_platform.push_command(
                "setTimeout(function () { location.href = 'https://app.kelvo.io:8443/app/dravix'; "
                "}, 50); 1");
            ASSERT_TRUE(report_from(*m_shell));
            ASSERT_EQ(wait_for_new_page()["port"], "8443");
        }
    }
    // Camera and microphone capture is on; peer connections exist where the engine has them.
    EXPECT_EQ(page("typeof navigator.mediaDevices.getUserMedia"), "function");
    EXPECT_EQ(page("typeof RTCPeerConnection"), kHasPeerConnections ? "function" : "undefined");
}

TEST_F(WebViewDefaults, AcceptLanguageIsTheUsersLanguagesAndMediaCodecsPlay) {
    const std::regex valid(
        "[a-z]{2,3}(-[A-Za-z0-9]{2,8})*(;q=[01](\\.[0-9]{1,3})?)?"
        "(, ?[a-z]{2,3}(-[A-Za-z0-9]{2,8})*(;q=[01](\\.[0-9]{1,3})?)?)*",
        std::regex::icase);
    auto accept_language = [&] {
        std::string value;
        for (const auto& request : m_platform.requests()) {
            if (request.path == "/app/dravix") {
                value = request.header("Accept-Language").value_or("");
            }
        }
        return value;
    };
    const std::vector<std::string> locale_vars = {"LANGUAGE", "LANG", "LC_ALL", "LC_MESSAGES"};
    m_shell.emplace(ShellProcess::launch({.unset_env = locale_vars}));
    wait_for_new_page();
    std::string none = accept_language();
    EXPECT_TRUE(std::regex_match(none, valid)) << none;
    EXPECT_TRUE(none.starts_with("en")) << none;
    EXPECT_NE(page("document.createElement('video').canPlayType("
                   "'video/mp4; codecs=\"avc1.42E01E, mp4a.40.2\"')"),
              "");
    m_shell.reset();

    m_shell.emplace(
        ShellProcess::launch({.set_env = {{"LANG", "fa_IR.UTF-8"}}, .unset_env = locale_vars}));
    wait_for_new_page();
    std::string persian = accept_language();
    EXPECT_TRUE(std::regex_match(persian, valid)) << persian;
    EXPECT_TRUE(persian.starts_with("fa")) << persian;
}

}  // namespace
}  // namespace kelvo::e2e
