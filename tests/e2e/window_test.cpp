#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "kelvo/build_config.h"
#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Window "main" runs the remote-control loop; further windows report what they see once.
constexpr const char* kControlScenario = R"JS(
var target = new URLSearchParams(location.search).get("control");
if (window.__KV_BOOT_LANG !== undefined) {
  control("main");
} else if (target) {
  control(target);
} else if (typeof window.__KELVO_SHELL__ === "undefined") {
  report({ window: "other", seen: window.__seen });
} else {
  Promise.all([invoke("tts_available", {}), invoke("core.app.version", {})]).then(function (r) {
    report({ window: "other", seen: window.__seen, tts: r[0], version: r[1] });
  });
}
)JS";

const json kNull = {{"ok", true}, {"value", nullptr}};

std::string ctl(const std::string& args) {
    return "invoke('kelvo_window_ctl', " + args + ")";
}
std::string open_window(const std::string& args) {
    return "invoke('kelvo_open_window', " + args + ")";
}

class WindowCommands : public E2E {
protected:
    void SetUp() override {
        E2E::SetUp();
        m_platform.set_scenario(kControlScenario);
        m_shell.emplace(launch());
        auto main = window_titled(m_shell->pid(), "Dravix", 20s);
        ASSERT_TRUE(main) << m_shell->standard_error();
        m_main = *main;
        // The first page loaded and its loop runs.
        ASSERT_EQ(in_page(*m_shell, "1"), json(1));
    }
    std::pair<int, int> settled_size() {
        std::pair<int, int> last{-1, -1};
        std::pair<int, int> now = window_size(m_main);
        // Wait until two readings 200 ms apart agree.
        for (int i = 0; i < 25 && now != last; ++i) {
            last = now;
            usleep(200'000);
            now = window_size(m_main);
        }
        return now;
    }
    std::optional<ShellProcess> m_shell;
    std::string m_main;
};

TEST_F(WindowCommands, SizeLeavesFullscreenAndMaximisedAndClamps) {
    // A further panel window has no minimum size of its own, so the clamps show unchanged.
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/app/b?control=battle', "
                                            "label: 'kelvo-battle-size', title: 'battle'}")),
              kNull);
    auto battle = window_titled(m_shell->pid(), "battle", 10s);
    ASSERT_TRUE(battle);
    m_main = *battle;
    ASSERT_EQ(in_page(*m_shell, "1", "battle"), json(1));
    auto in_battle = [&](const std::string& script) { return in_page(*m_shell, script, "battle"); };

    EXPECT_EQ(in_battle(ctl("{op: 'fullscreen'}")), kNull);
    EXPECT_TRUE(
        eventually([&] { return window_has_state(m_main, "_NET_WM_STATE_FULLSCREEN"); }, 5s));

    struct Case {
        std::string args;
        std::pair<int, int> size;
    } cases[] = {
        {"{op: 'size'}", {1280, 800}},
        {"{op: 'size', width: 100}", {320, 800}},
        {"{op: 'size', width: 700, height: -5}", {700, 240}},
        {"{op: 'size', width: 900.4, height: 500}", {900, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(in_battle(ctl(c.args)), kNull);
        EXPECT_EQ(settled_size(), c.size);
        EXPECT_FALSE(window_has_state(m_main, "_NET_WM_STATE_FULLSCREEN"));
        EXPECT_FALSE(window_has_state(m_main, "_NET_WM_STATE_MAXIMIZED_VERT"));
    }
    EXPECT_EQ(in_battle(ctl("{op: 'maximize'}")), kNull);
    EXPECT_TRUE(
        eventually([&] { return window_has_state(m_main, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 5s));
    EXPECT_EQ(in_battle(ctl("{op: 'size', width: 640, height: 480}")), kNull);
    EXPECT_EQ(settled_size(), std::make_pair(640, 480));
    EXPECT_FALSE(window_has_state(m_main, "_NET_WM_STATE_MAXIMIZED_VERT"));
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::vector<int> numbers_of(const std::string& text) {
    std::vector<int> out;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        out.push_back(std::atoi(item.c_str()));
    }
    return out;
}

// The window manager's frame around a window: the client area from xwininfo grown by
// _NET_FRAME_EXTENTS (left, right, top, bottom).
Rect frame_of(const std::string& window) {
    Rect r;
    std::istringstream lines(run_command({"xwininfo", "-id", window}));
    for (std::string line; std::getline(lines, line);) {
        auto value = [&](const char* key, int& out) {
            auto at = line.find(key);
            if (at != std::string::npos) {
                out = std::atoi(line.c_str() + at + std::strlen(key));
            }
        };
        value("Absolute upper-left X:", r.x);
        value("Absolute upper-left Y:", r.y);
        value("Width:", r.width);
        value("Height:", r.height);
    }
    auto extents = numbers_of(window_property(window, "_NET_FRAME_EXTENTS"));
    if (extents.size() == 4) {
        r.x -= extents[0];
        r.y -= extents[2];
        r.width += extents[0] + extents[1];
        r.height += extents[2] + extents[3];
    }
    return r;
}

// The first desktop's work area (_NET_WORKAREA of the root window).
Rect work_area() {
    std::string text = run_command({"xprop", "-root", "_NET_WORKAREA"});
    auto numbers = numbers_of(text.substr(text.find('=') + 1));
    if (numbers.size() < 4) {
        return {};
    }
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

TEST_F(WindowCommands, SizeCentresTheNewSizeAlsoFromFullscreenAndMaximised) {
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/app/b?control=centre', "
                                            "label: 'kelvo-battle-centre', title: 'centre'}")),
              kNull);
    auto battle = window_titled(m_shell->pid(), "centre", 10s);
    ASSERT_TRUE(battle);
    m_main = *battle;
    ASSERT_EQ(in_page(*m_shell, "1", "centre"), json(1));
    auto in_battle = [&](const std::string& script) { return in_page(*m_shell, script, "centre"); };
    const Rect area = work_area();
    ASSERT_GT(area.width, 1000);
    ASSERT_GT(area.height, 700);

    struct Case {
        const char* before;  // the op that sets the state the resize starts from
        const char* state;   // the _NET_WM_STATE atom it sets, or null
    } cases[] = {
        {"{op: 'size', width: 640, height: 480}", nullptr},
        {"{op: 'maximize'}", "_NET_WM_STATE_MAXIMIZED_VERT"},
        {"{op: 'fullscreen'}", "_NET_WM_STATE_FULLSCREEN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(in_battle(ctl(c.before)), kNull);
        if (c.state != nullptr) {
            ASSERT_TRUE(eventually([&] { return window_has_state(m_main, c.state); }, 5s));
        } else {
            ASSERT_EQ(settled_size(), std::make_pair(640, 480));
        }
        EXPECT_EQ(in_battle(ctl("{op: 'size', width: 1000, height: 700}")), kNull);
        EXPECT_EQ(settled_size(), std::make_pair(1000, 700));
        // The window sits in the middle of the work area: its client area's centre is at most
        // half the frame's extra size (and a pixel of rounding) away from the work area's, so
        // either the frame or the client area is centred. Before, it kept the corner of the
        // fullscreen or maximised window, or centred the previous size.
        Rect frame;
        bool centred = eventually(
            [&] {
                frame = frame_of(m_main);
                auto [client_width, client_height] = window_size(m_main);
                int extra_x = frame.width - client_width;
                int extra_y = frame.height - client_height;
                int dx = 2 * frame.x + frame.width - (2 * area.x + area.width);
                int dy = 2 * frame.y + frame.height - (2 * area.y + area.height);
                return std::abs(dx) <= extra_x + 2 && std::abs(dy) <= extra_y + 2;
            },
            5s);
        EXPECT_TRUE(centred) << "frame at " << frame.x << "," << frame.y << " size " << frame.width
                             << "x" << frame.height << " in a work area of " << area.width << "x"
                             << area.height;
    }
}

TEST_F(WindowCommands, TwoOpensOfOneNewLabelBuildOneWindow) {
    auto count = [&] { return windows_of(m_shell->pid(), 0ms, 0).size(); };
    const std::string open =
        open_window("{url: 'https://app.kelvo.io/app/b?control=twin', label: 'kelvo-battle-twin'}");
    EXPECT_EQ(in_page(*m_shell, "Promise.all([" + open + ", " + open + ", " + open + "])"),
              json::array({kNull, kNull, kNull}));
    ASSERT_EQ(in_page(*m_shell, "1", "twin"), json(1));
    EXPECT_EQ(count(), 2u);
}

// A scheme that the web view does not load is no outage: the panel stays as it was, with its
// state, and no offline page replaces it.
TEST_F(WindowCommands, UnloadableSchemesLeaveThePageAsItWas) {
    ASSERT_EQ(in_page(*m_shell, "window.kept = 'state'; 1"), json(1));
    for (const char* address :
         {"mailto:someone@example.com", "tel:+15550100", "kelvoapp://open/x"}) {
        SCOPED_TRACE(address);
        // Navigate once the answer is on its way, as a link in the page would.
        EXPECT_EQ(in_page(*m_shell, "setTimeout(function () { location.href = '" +
                                        std::string(address) + "'; }, 0); 1"),
                  json(1));
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(in_page(*m_shell, "window.kept"), "state");
    }
    EXPECT_EQ(in_page(*m_shell, "location.pathname"), "/app/dravix");
}

TEST_F(WindowCommands, FrameOpsAndUnknownOps) {
    EXPECT_EQ(in_page(*m_shell, ctl("{op: 'frameless'}")), kNull);
    EXPECT_TRUE(eventually(
        [&] { return window_property(m_main, "_NET_FRAME_EXTENTS") == "0, 0, 0, 0"; }, 5s));
    EXPECT_EQ(in_page(*m_shell, ctl("{op: 'framed'}")), kNull);
    EXPECT_TRUE(eventually(
        [&] { return window_property(m_main, "_NET_FRAME_EXTENTS") != "0, 0, 0, 0"; }, 5s));
    for (const char* op : {"Size", "minimize", "", " size"}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(in_page(*m_shell, ctl(json{{"op", op}}.dump())),
                  (json{{"ok", false}, {"error", "kelvo_window_ctl: unknown op"}}));
    }
    EXPECT_EQ(in_page(*m_shell, ctl("{}"))["error"],
              "command kelvo_window_ctl missing required key op");
    EXPECT_EQ(in_page(*m_shell, ctl("{op: 'front'}")), kNull);
}

TEST_F(WindowCommands, CloseEndsTheProgramWithTheLastWindow) {
    m_platform.push_command(ctl("{op: 'close'}"));
    EXPECT_EQ(m_shell->wait_exit(15s), std::optional<int>(0));
}

TEST_F(WindowCommands, OpenWindowRulesOnRealWindows) {
    auto count = [&] { return windows_of(m_shell->pid(), 0ms, 0).size(); };
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'http://app.kelvo.io/app/x'}"))["error"],
              "kelvo_open_window: foreign host refused");
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://play.kelvo.io/app/x'}"))["error"],
              "kelvo_open_window: foreign host refused");
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'panel'}"))["error"],
              "kelvo_open_window: bad address");
    EXPECT_EQ(in_page(*m_shell, open_window("{}"))["error"],
              "command kelvo_open_window missing required key url");
    EXPECT_EQ(count(), 1u);

    // Another port and path on the panel host is opened, under the default label and title; its
    // pages may call nothing, so they get no page script at all.
    EXPECT_EQ(in_page(*m_shell,
                      open_window(
                          "{url: 'https://app.kelvo.io:8443/app/game', width: 200, height: 100}")),
              kNull);
    auto game_report = m_platform.wait_report(20s);
    ASSERT_TRUE(game_report);
    EXPECT_EQ((*game_report)["seen"]["panel"], std::string(build::kPanelStartUrl));
    EXPECT_EQ((*game_report)["seen"]["bootType"], "undefined");
    EXPECT_EQ((*game_report)["seen"]["href"], "https://app.kelvo.io:8443/app/game");
    EXPECT_EQ((*game_report)["seen"]["shell"], "undefined");
    EXPECT_FALSE(game_report->contains("tts"));
    auto game = window_titled(m_shell->pid(), "کلوو", 10s);
    ASSERT_TRUE(game);
    EXPECT_TRUE(eventually([&] { return window_size(*game) == std::make_pair(480, 360); }, 5s))
        << window_size(*game).first << "x" << window_size(*game).second;

    // The same default label again, and a label of nothing but non-ASCII letters, raise it.
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/other'}")), kNull);
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/other', label: 'بازی'}")),
              kNull);
    EXPECT_EQ(count(), 2u);

    // A battle window is granted; blanks and slashes are dropped from its label.
    EXPECT_EQ(
        in_page(
            *m_shell,
            open_window(
                "{url: 'https://app.kelvo.io/app/battle', label: 'kelvo-battle- 1/2', title: ''}")),
        kNull);
    auto battle_report = m_platform.wait_report(20s);
    ASSERT_TRUE(battle_report);
    EXPECT_EQ((*battle_report)["version"], (json{{"ok", true}, {"value", "1.0.0"}}));
    EXPECT_EQ((*battle_report)["tts"]["ok"], true);
    EXPECT_EQ(
        in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/x', label: 'kelvo-battle-12'}")),
        kNull);
    EXPECT_EQ(count(), 3u);
    EXPECT_TRUE(window_titled(m_shell->pid(), "", 5s));

    // 60 letters are cut to 48: the 48-letter label names the same window.
    std::string sixty(60, 'a');
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/x', label: '" + sixty +
                                            "', width: 9000, height: 5000}")),
              kNull);
    ASSERT_TRUE(m_platform.wait_report(20s));
    EXPECT_EQ(in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/x', label: '" +
                                            std::string(48, 'a') + "'}")),
              kNull);
    EXPECT_EQ(count(), 4u);

    // "main" raises the main window without navigating it: its loop still answers.
    EXPECT_EQ(
        in_page(*m_shell, open_window("{url: 'https://app.kelvo.io/elsewhere', label: 'main'}")),
        kNull);
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(in_page(*m_shell, "location.pathname"), "/app/dravix");
}

TEST_F(E2E, OfflinePageWhenThePlatformIsUnreachableAndRetryLoadsTheStartAddress) {
    m_platform.stop();
    auto shell = launch({.set_env = {{"LANGUAGE", "fa_IR"}}});
    ASSERT_TRUE(window_titled(shell.pid(), "دراویکس", 20s)) << shell.standard_error();
    std::this_thread::sleep_for(3s);
    save_screenshot("offline-page");
    // The platform comes back; the page's 10-second retry loads exactly the start address.
    FakePlatform back;
    ASSERT_TRUE(back.start());
    auto report = back.wait_report(45s);
    ASSERT_TRUE(report) << shell.standard_error();
    EXPECT_EQ((*report)["href"], std::string(build::kPanelStartUrl));
    auto requests = back.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().path, "/app/dravix");
    EXPECT_EQ(requests.front().query, "standalone=1&sv=1.0.0.13");
}

}  // namespace
}  // namespace kelvo::e2e
