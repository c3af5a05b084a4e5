// The shell's core commands called from real pages, answers checked against the X server, the
// window manager, the files of the test's home and Node's path.posix.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "shell/acl/core_commands.h"
#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// xwininfo's "Key: value" lines, trimmed.
std::map<std::string, std::string> xwininfo(const std::string& window) {
    // Splits at the first colon, so `  Width: 1600` becomes the key `Width` with the value `1600`.
    // Lines without a colon are skipped, and a repeated key keeps its last value.
    std::map<std::string, std::string> fields;
    std::istringstream lines(run_command({"xwininfo", "-id", window}));
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // Text of blanks only is safe here: the first erase empties it, and in the second `npos +
        // 1` wraps to 0.
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t\n") + 1);
            return s;
        };
        fields[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    return fields;
}

int field(const std::map<std::string, std::string>& fields, const std::string& key) {
    // A missing key reads as -1 and a value that does not start with a number as 0, so a lost
    // xwininfo line shows up as a mismatch in a size comparison.
    const auto it = fields.find(key);
    return it == fields.end() ? -1 : std::atoi(it->second.c_str());
}

// Collects each run of digits and ignores everything else, minus signs included. `x:321 y:123
// screen:0` gives 321, 123, 0.
std::vector<int> numbers_of(const std::string& text) {
    std::vector<int> out;
    std::string digits;
    // The appended comma ends the last number; without it a number at the very end of the text
    // would be dropped.
    for (char c : text + ",") {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digits.push_back(c);
        } else if (!digits.empty()) {
            out.push_back(std::atoi(digits.c_str()));
            digits.clear();
        }
    }
    return out;
}

// A property of the root window as xprop prints it after "=".
std::string root_property(const std::string& property) {
    const std::string text = run_command({"xprop", "-root", property});
    const auto eq = text.find('=');
    // xprop prints no "=" for a property that is not set, and the answer is then empty, from which
    // `numbers_of` makes an empty list.
    return eq == std::string::npos ? "" : text.substr(eq + 1);
}

std::string read_text(const std::string& path) {
    // Binary mode keeps each byte as it is. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a running shell whose main window is on screen and whose page already answers.
// The helpers run JavaScript in a page and compare what `invoke` returns; `target` selects the
// page and is "main" unless a test opened another.
class CoreCommandPages : public E2E {
protected:
    void SetUp() override {
        // The order matters: the base sets up first, then the directory file is written, and only
        // then is the shell launched, so that it finds the file and the scenario from its start.
        E2E::SetUp();
        m_home = std::getenv("HOME");
        // The user's XDG directories, as xdg-user-dirs writes them.
        std::filesystem::create_directories(m_home + "/.config");
        // The names differ from the usual ones, such as Docs for Documents, so a shell that
        // answered fixed names would fail. `$HOME` is written literally for the reader to expand.
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the launch.
        std::ofstream(m_home + "/.config/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"
               "XDG_MUSIC_DIR=\"$HOME/Sound\"\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n"
               "XDG_PUBLICSHARE_DIR=\"$HOME/Shared\"\nXDG_TEMPLATES_DIR=\"$HOME/Tpl\"\n"
               "XDG_VIDEOS_DIR=\"$HOME/Films\"\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\n";
        m_platform.set_scenario(kControlEveryWindowScenario);
        // The process is held in an optional because it can only be made here, once the platform
        // and its scenario are ready.
        m_shell.emplace(launch());
        auto main = window_titled(m_shell->pid(), "Dravix", 20s);
        ASSERT_TRUE(main) << m_shell->standard_error();
        m_main = *main;
        // A round trip through the page: after it, tests may send commands without waiting for the
        // page to load.
        ASSERT_EQ(in_page(*m_shell, "1"), json(1));
    }

    // Calls the commands one after another in the page of `target`; answers their results.
    json calls(const json& list, const std::string& target = "main") {
        // Each call is awaited before the next is sent, so results stand in list order and a later
        // call sees the effects of an earlier one. The resource ids in the image test depend on
        // that.
        return in_page(*m_shell,
                       "(async function () { var out = []; var list = " + list.dump() +
                           "; for (var i = 0; i < list.length; i++) {"
                           " out.push(await invoke(list[i][0], list[i][1])); } return out; })()",
                       target);
    }
    json call(const std::string& command, const json& args = json::object(),
              const std::string& target = "main") {
        // A list of one gives its single result. Anything else, such as a failed round, is passed
        // on whole so that the caller's comparison prints it.
        json results = calls(json::array({json::array({command, args})}), target);
        return results.is_array() && results.size() == 1 ? results[0] : results;
    }

    // Checks a table of calls and their expected results, all in one page round.
    void expect_table(const std::vector<std::tuple<std::string, json, json>>& table,
                      const std::string& target = "main") {
        // Rows run in order in one page, so a row may rely on the ones above it. A cell of
        // arguments written `{}` is a JSON null, not an empty object.
        json list = json::array();
        for (const auto& [command, args, expected] : table) {
            list.push_back(json::array({command, args}));
        }
        const json results = calls(list, target);
        // These assertions leave only this helper, not the calling test. They come first because
        // the loop indexes `results` by table row.
        ASSERT_TRUE(results.is_array()) << results.dump();
        ASSERT_EQ(results.size(), table.size());
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Names the row's command and arguments in a failure, since all rows share the same
            // comparison line.
            SCOPED_TRACE(std::get<0>(table[i]) + " " + std::get<1>(table[i]).dump());
            EXPECT_EQ(results[i], std::get<2>(table[i]));
        }
    }

    std::string open_controlled(const std::string& label, const std::string& name,
                                const std::string& origin = "https://app.kelvo.io") {
        // `name` does three jobs: the path of the page, the control name by which `in_page`
        // reaches it, and the title by which the X window is found. The label is a separate matter
        // and is what commands use to address the window.
        json args = {{"url", origin + "/app/" + name + "?control=" + name}, {"title", name}};
        if (!label.empty()) {
            args["label"] = label;
        }
        // The request comes from the main page, so opening works only while that page is alive and
        // granted.
        EXPECT_EQ(in_page(*m_shell, "invoke('kelvo_open_window', " + args.dump() + ")"),
                  ok(nullptr));
        auto window = window_titled(m_shell->pid(), name, 20s);
        EXPECT_TRUE(window);
        // As for the main window, the new page must answer once before a test sends commands to
        // it.
        EXPECT_EQ(in_page(*m_shell, "1", name), json(1));
        // The X window id, or an empty string when no window with that title came up; the
        // expectation above has then already failed.
        return window.value_or("");
    }

    std::string m_home;
    std::optional<ShellProcess> m_shell;
    std::string m_main;
};

TEST_F(CoreCommandPages, AppGroup) {
    // Registering a listener answers the handler number it was given, here 7. The text "7" is
    // refused rather than converted. The upper bound in the message is 2 to the power 53, up to
    // which a JavaScript number holds each whole number exactly.
    expect_table({
        {"core.app.name", {}, ok("Kelvo-dravix")},
        {"core.app.version", {}, ok("1.0.0")},
        {"core.app.identifier", {}, ok("io.kelvo.desktop.dravix")},
        // Run from the build tree: neither a Debian package nor an AppImage.
        {"core.app.bundle_type", {}, ok(nullptr)},
        {"core.app.shell_version", {}, ok("1.1.0")},
        {"core.app.supports_multiple_windows", {}, ok(true)},
        {"core.app.register_listener", {{"event", "app-ready"}, {"handler", 7}}, ok(7)},
        {"core.app.remove_listener", {{"event", "app-ready"}, {"handler", 7}}, ok(nullptr)},
        {"core.app.register_listener",
         {{"handler", 7}},
         error("command core.app.register_listener missing required key event")},
        {"core.app.register_listener",
         {{"event", "x"}, {"handler", "7"}},
         error("invalid args `handler` for command `core.app.register_listener`: expected a "
               "whole number from 0 to 9007199254740992")},
    });
}

TEST_F(CoreCommandPages, EventGroupDeliversUntilUnlistened) {
    // Three pings and one other event are sent. `settle` gives deliveries 300 ms, because the
    // answer to an emit does not show that the handler has run. The payload 0 has another event
    // name and 3 is sent after `unlisten`, so only 1 and the object may arrive.
    const json got = in_page(*m_shell, R"JS((async function () {
  var got = [];
  var settle = function () { return new Promise(function (r) { setTimeout(r, 300); }); };
  var unlisten = await window.__KELVO_SHELL__.event.listen("ping", function (e) { got.push(e.payload); });
  await invoke("core.event.emit", { event: "ping", payload: 1 });
  await invoke("core.event.emit_to", { event: "ping", target: "main", payload: { n: 2 } });
  await invoke("core.event.emit", { event: "other", payload: 0 });
  await settle();
  await unlisten();
  await invoke("core.event.emit", { event: "ping", payload: 3 });
  await settle();
  return got;
})())JS");
    EXPECT_EQ(got, json::parse(R"([1, {"n": 2}])"));
    // `listen` answers the handler number as the event id, and `unlisten` takes it under either
    // key, `eventId` or `handler`. An emit to an unknown window is an error, not a silent loss.
    expect_table({
        {"core.event.listen", {{"event", "e"}, {"handler", 1}}, ok(1)},
        {"core.event.unlisten", {{"event", "e"}, {"eventId", 1}}, ok(nullptr)},
        {"core.event.unlisten", {{"event", "e"}, {"handler", 1}}, ok(nullptr)},
        {"core.event.emit", {}, error("command core.event.emit missing required key event")},
        {"core.event.emit",
         {{"event", 5}},
         error("invalid args `event` for command `core.event.emit`: invalid type: integer `5`, "
               "expected a string")},
        {"core.event.emit_to",
         {{"event", "e"}},
         error("command core.event.emit_to missing required key target")},
        {"core.event.emit_to",
         {{"event", "e"}, {"target", "nope"}},
         error("window `nope` not found")},
        {"core.event.listen",
         {{"event", "e"}},
         error("command core.event.listen missing required key handler")},
    });
}

TEST_F(CoreCommandPages, PathGroupAgainstNodeAndTheHomeDirectories) {
    // Resolving no paths gives the shell's working directory. Node is moved there below, because
    // relative samples resolve against it and the two sides would differ otherwise.
    const std::string cwd = call("core.path.resolve", {{"paths", json::array()}})["value"];
    ASSERT_TRUE(cwd.starts_with("/")) << cwd;
    // Chosen for edge cases: empty text, the root, dot segments, climbing above the start or the
    // root, doubled and trailing slashes, a double extension, a hidden file and a name outside
    // ASCII.
    const std::vector<std::string> samples = {
        "",        "/",       "a/b/../c/./d", "../x/..", "/a//b/",    "dir/f.tar.gz",
        ".hidden", "a/ü.png", "//a",          "x/y/",    "/../../etc"};
    // The two lists are filled in step: entry i of `node_ops` must be the same operation on the
    // same input as entry i of `list`, since the results are compared by index.
    json list = json::array();
    json node_ops = json::array();
    for (const std::string& s : samples) {
        for (const char* op : {"normalize", "dirname", "extname", "basename", "is_absolute"}) {
            list.push_back(json::array({std::string("core.path.") + op, {{"path", s}}}));
            node_ops.push_back(json::array({op, json::array({s})}));
        }
        list.push_back(json::array({"core.path.basename", {{"path", s}, {"suffix", ".png"}}}));
        node_ops.push_back(json::array({"basename", json::array({s, ".png"})}));
        for (const char* op : {"join", "resolve"}) {
            // The sample comes first, then a part that cancels itself and an empty part. For the
            // sample "/" a join gives "/c".
            const json paths = json::array({s, "b/../c", ""});
            list.push_back(json::array({std::string("core.path.") + op, {{"paths", paths}}}));
            node_ops.push_back(json::array({op, paths}));
        }
    }
    const json mine = calls(list);
    const std::string script_file = bin_dir() + "/path.js";
    // The script runs the operations in Node and prints the results as one JSON array. Only
    // `is_absolute` needs its Node name looked up; the other names are the same on both sides.
    // `json(cwd).dump()` quotes the directory so that special characters in it cannot break the
    // script.
    std::ofstream(script_file) << "process.chdir(" << json(cwd).dump() << ");\n"
                               << "const p = require('path').posix;\nconst ops = "
                               << node_ops.dump() << R"JS(;
const names = { is_absolute: "isAbsolute" };
process.stdout.write(JSON.stringify(ops.map(([op, args]) => p[names[op] || op](...args))));
)JS";
    // With exceptions turned off, output that is not JSON gives a discarded value. That is no
    // array, so the next assertion fails with both sides printed.
    const json node = json::parse(run_command({"node", script_file}), nullptr, false);
    ASSERT_TRUE(mine.is_array() && node.is_array()) << mine.dump() << node.dump();
    ASSERT_EQ(mine.size(), node.size());
    for (std::size_t i = 0; i < node.size(); ++i) {
        EXPECT_EQ(mine[i], ok(node[i])) << list[i].dump();
    }

    // The directory of the executable is compared in canonical form below, so a symbolic link in
    // this variable does not matter.
    const std::string exe = std::getenv("KELVO_EXE");
    const std::string id = "io.kelvo.desktop.dravix";
    // The expected values come from three places: the user directories from the file written in
    // `SetUp`, the base directories from their defaults below the home, and the `app_` ones from
    // those bases with the application id appended. The log directory lies below the state
    // directory and has a further `logs` part.
    std::vector<std::tuple<std::string, json, json>> table = {
        {"core.path.resolve_directory", {{"directory", "home"}}, ok(m_home)},
        {"core.path.resolve_directory", {{"directory", "documents"}}, ok(m_home + "/Docs")},
        {"core.path.resolve_directory", {{"directory", "downloads"}}, ok(m_home + "/Fetched")},
        {"core.path.resolve_directory", {{"directory", "music"}}, ok(m_home + "/Sound")},
        {"core.path.resolve_directory", {{"directory", "pictures"}}, ok(m_home + "/Pics")},
        {"core.path.resolve_directory", {{"directory", "public"}}, ok(m_home + "/Shared")},
        {"core.path.resolve_directory", {{"directory", "templates"}}, ok(m_home + "/Tpl")},
        {"core.path.resolve_directory", {{"directory", "videos"}}, ok(m_home + "/Films")},
        {"core.path.resolve_directory", {{"directory", "desktop"}}, ok(m_home + "/Desk")},
        {"core.path.resolve_directory", {{"directory", "config"}}, ok(m_home + "/.config")},
        {"core.path.resolve_directory", {{"directory", "data"}}, ok(m_home + "/.local/share")},
        {"core.path.resolve_directory", {{"directory", "cache"}}, ok(m_home + "/.cache")},
        {"core.path.resolve_directory", {{"directory", "state"}}, ok(m_home + "/.local/state")},
        {"core.path.resolve_directory",
         {{"directory", "runtime"}},
         ok(std::string(std::getenv("XDG_RUNTIME_DIR")))},
        {"core.path.resolve_directory", {{"directory", "temp"}}, ok("/tmp")},
        {"core.path.resolve_directory",
         {{"directory", "executable"}},
         ok(std::filesystem::canonical(exe).parent_path().string())},
        {"core.path.resolve_directory",
         {{"directory", "app_config"}},
         ok(m_home + "/.config/" + id)},
        {"core.path.resolve_directory",
         {{"directory", "app_data"}},
         ok(m_home + "/.local/share/" + id)},
        {"core.path.resolve_directory", {{"directory", "app_cache"}}, ok(m_home + "/.cache/" + id)},
        {"core.path.resolve_directory",
         {{"directory", "app_log"}},
         ok(m_home + "/.local/state/" + id + "/logs")},
        {"core.path.resolve_directory",
         {},
         error("command core.path.resolve_directory missing required key directory")},
        {"core.path.normalize", {}, error("command core.path.normalize missing required key path")},
        {"core.path.join",
         {{"paths", "a"}},
         error("invalid args `paths` for command `core.path.join`: expected an array of strings")},
        {"core.path.join",
         {{"paths", json::array({"a", 1})}},
         error("invalid args `paths` for command `core.path.join`: expected an array of strings")},
        {"core.path.basename",
         {{"path", "a"}, {"suffix", 1}},
         error("invalid args `suffix` for command `core.path.basename`: invalid type: integer `1`, "
               "expected a string")},
    };
    expect_table(table);
    // Directory names are case-sensitive. Only the start of the message is compared, by `rfind` at
    // position 0, so the list of known names may grow without breaking this.
    const json unknown = call("core.path.resolve_directory", {{"directory", "Home"}});
    EXPECT_EQ(
        unknown["error"].get<std::string>().rfind("unknown directory `Home`; known are home,", 0),
        0u)
        << unknown.dump();
}

// Every query of the window group for the main window, against what the X server and the window
// manager report.
TEST_F(CoreCommandPages, WindowGroupAgainstTheXServer) {
    // Puts the pointer at a known place away from the origin, so a shell that always answered 0, 0
    // would fail the cursor check.
    run_command({"xdotool", "mousemove", "321", "123"});
    // The main window opens maximised; wait until the window manager has placed it.
    ASSERT_TRUE(
        eventually([&] { return window_has_state(m_main, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s));
    // Also the keys of `answer`: each result is stored under its query's name, so the order of
    // this list does not matter to the checks.
    const std::vector<std::string> queries = {"list",
                                              "scale_factor",
                                              "inner_position",
                                              "outer_position",
                                              "inner_size",
                                              "outer_size",
                                              "is_fullscreen",
                                              "is_minimized",
                                              "is_maximized",
                                              "is_focused",
                                              "is_decorated",
                                              "is_resizable",
                                              "is_maximizable",
                                              "is_minimizable",
                                              "is_closable",
                                              "is_visible",
                                              "is_enabled",
                                              "title",
                                              "current_monitor",
                                              "primary_monitor",
                                              "available_monitors",
                                              "cursor_position",
                                              "theme",
                                              "is_always_on_top",
                                              "activity_name",
                                              "scene_identifier"};
    json list = json::array();
    for (const std::string& q : queries) {
        list.push_back(json::array({"core.window." + q, json::object()}));
    }
    std::map<std::string, json> answer;
    std::map<std::string, std::string> x;
    std::vector<int> extents;
    // Until the page and the X server agree on the geometry: a window manager moves windows a
    // moment after they map.
    eventually(
        [&] {
            // Each round asks everything again and overwrites the previous answers, so the checks
            // below see one late, consistent set. The outcome of the wait is not used: if the
            // geometry never agrees, the comparisons below fail and show both values.
            const json results = calls(list);
            for (std::size_t i = 0; i < queries.size() && results.is_array(); ++i) {
                // A query that failed is stored as a text beginning with "error: ", which then
                // appears in the failed comparison.
                answer[queries[i]] = results[i].value("value", json("error: " + results[i].dump()));
            }
            x = xwininfo(m_main);
            extents = numbers_of(window_property(m_main, "_NET_FRAME_EXTENTS"));
            return answer["inner_size"] ==
                       json({{"width", field(x, "Width")}, {"height", field(x, "Height")}}) &&
                   answer["inner_position"] == json({{"x", field(x, "Absolute upper-left X")},
                                                     {"y", field(x, "Absolute upper-left Y")}});
        },
        10s);
    // The checks below index all four extents, so a missing property has to end the test here.
    ASSERT_EQ(extents.size(), 4u);  // left, right, top, bottom
    const int x0 = field(x, "Absolute upper-left X");
    const int y0 = field(x, "Absolute upper-left Y");
    const int width = field(x, "Width");
    const int height = field(x, "Height");
    EXPECT_EQ(answer["list"], json::array({"main"}));
    EXPECT_EQ(answer["scale_factor"], 1.0);
    EXPECT_EQ(answer["inner_position"], json({{"x", x0}, {"y", y0}}));
    EXPECT_EQ(answer["inner_size"], json({{"width", width}, {"height", height}}));
    // The frame lies around the inner area, so the left and top extents are subtracted. An inner
    // area at 5, 29 of 800x600 with extents 5, 5, 24, 5 gives an outer position of 0, 5 and an
    // outer size of 810x629.
    EXPECT_EQ(answer["outer_position"], json({{"x", x0 - extents[0]}, {"y", y0 - extents[2]}}));
    EXPECT_EQ(answer["outer_size"], json({{"width", width + extents[0] + extents[1]},
                                          {"height", height + extents[2] + extents[3]}}));
    EXPECT_EQ(answer["is_fullscreen"], window_has_state(m_main, "_NET_WM_STATE_FULLSCREEN"));
    EXPECT_EQ(answer["is_minimized"], window_has_state(m_main, "_NET_WM_STATE_HIDDEN"));
    EXPECT_EQ(answer["is_maximized"], true);
    EXPECT_EQ(answer["is_always_on_top"], window_has_state(m_main, "_NET_WM_STATE_ABOVE"));
    // The ids are compared as numbers, because the tools may pad the hexadecimal text differently.
    // Output without "0x" counts as the main window not being active.
    const std::string active = run_command({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const bool main_active = active.find("0x") != std::string::npos &&
                             std::stoul(active.substr(active.find("0x")), nullptr, 16) ==
                                 std::stoul(m_main, nullptr, 16);
    EXPECT_EQ(answer["is_focused"], main_active) << active;
    // The window manager's list of allowed actions is the reference for the four abilities checked
    // below.
    const std::string allowed = window_property(m_main, "_NET_WM_ALLOWED_ACTIONS");
    // A title bar takes room at the top, so a top extent above 0 stands for a decorated window.
    EXPECT_EQ(answer["is_decorated"], extents[2] > 0);
    EXPECT_EQ(answer["is_resizable"], allowed.find("_NET_WM_ACTION_RESIZE") != std::string::npos)
        << allowed;
    EXPECT_EQ(answer["is_maximizable"],
              allowed.find("_NET_WM_ACTION_MAXIMIZE_VERT") != std::string::npos);
    EXPECT_EQ(answer["is_minimizable"],
              allowed.find("_NET_WM_ACTION_MINIMIZE") != std::string::npos);
    EXPECT_EQ(answer["is_closable"], allowed.find("_NET_WM_ACTION_CLOSE") != std::string::npos);
    EXPECT_EQ(answer["is_visible"], x["Map State"] == "IsViewable");
    EXPECT_EQ(answer["is_enabled"], true);
    EXPECT_EQ(answer["title"], window_title(m_main));
    EXPECT_EQ(answer["theme"], "light");
    EXPECT_EQ(answer["activity_name"], nullptr);
    EXPECT_EQ(answer["scene_identifier"], nullptr);
    // The position is read back from the X server instead of assuming that the pointer stayed
    // where it was put.
    const auto mouse = numbers_of(run_command({"xdotool", "getmouselocation"}));
    ASSERT_GE(mouse.size(), 2u);
    EXPECT_EQ(answer["cursor_position"], json({{"x", mouse[0]}, {"y", mouse[1]}}));

    // The one screen of the virtual display, and the work area the window manager publishes.
    const auto work = numbers_of(root_property("_NET_WORKAREA"));
    // The property holds x, y, width and height, repeated for each virtual desktop, so there may
    // be more than four numbers; the first four are used.
    ASSERT_GE(work.size(), 4u);
    const json monitor = answer["primary_monitor"];
    EXPECT_EQ(monitor["position"], json({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(monitor["size"], json({{"width", 1600}, {"height", 1000}}));
    EXPECT_EQ(monitor["work_area"], json({{"position", {{"x", work[0]}, {"y", work[1]}}},
                                          {"size", {{"width", work[2]}, {"height", work[3]}}}}));
    EXPECT_EQ(monitor["scale_factor"], 1.0);
    EXPECT_TRUE(monitor.contains("name"));
    // With a single screen, the current, the primary and the listed monitor must be the same
    // object in every field.
    EXPECT_EQ(answer["current_monitor"], monitor);
    EXPECT_EQ(answer["available_monitors"], json::array({monitor}));
    // The far edges are exclusive: on a screen 1600 wide, x 1599 is inside and x 1600 is outside.
    // Fractions are accepted, and a point on no monitor answers null, not an error.
    expect_table({
        {"core.window.monitor_from_point", {{"x", 1599}, {"y", 999.5}}, ok(monitor)},
        {"core.window.monitor_from_point", {{"x", 1600}, {"y", 10}}, ok(nullptr)},
        {"core.window.monitor_from_point", {{"x", -1}, {"y", 10}}, ok(nullptr)},
        {"core.window.monitor_from_point",
         {{"x", 1}},
         error("command core.window.monitor_from_point missing required key y")},
        {"core.window.title", {{"label", "nope"}}, error("window `nope` not found")},
        {"core.window.title",
         {{"label", 3}},
         error("invalid args `label` for command `core.window.title`: invalid type: integer `3`, "
               "expected a string")},
        {"core.window.is_maximized", {{"label", "main"}}, ok(true)},
    });

    // The internal toggle restores and maximises the calling window.
    EXPECT_EQ(call("core.window.internal_toggle_maximize"), ok(nullptr));
    EXPECT_TRUE(
        eventually([&] { return !window_has_state(m_main, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s));
    // Polled as well, because the shell may learn of the new state a moment after the X property
    // has changed.
    EXPECT_TRUE(eventually([&] { return call("core.window.is_maximized") == ok(false); }, 5s));
    EXPECT_EQ(call("core.window.internal_toggle_maximize"), ok(nullptr));
    EXPECT_TRUE(
        eventually([&] { return window_has_state(m_main, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s));

    // The window manager's always-on-top shows.
    run_command({"wmctrl", "-i", "-r", m_main, "-b", "add,above"});
    EXPECT_TRUE(eventually([&] { return call("core.window.is_always_on_top") == ok(true); }, 5s))
        << window_property(m_main, "_NET_WM_STATE");
}

TEST_F(CoreCommandPages, WindowQueriesOfAnotherWindowByLabel) {
    // Here the label and the control name differ: commands address the window as `kelvo-battle-q`,
    // while `in_page` reaches its page as `battle`.
    const std::string battle = open_controlled("kelvo-battle-q", "battle");
    ASSERT_FALSE(battle.empty());
    auto size_of = [&](const std::string& label) {
        return call("core.window.inner_size", {{"label", label}})["value"];
    };
    EXPECT_TRUE(eventually(
        [&] {
            // Read anew in each round, since the window manager may still be resizing the window.
            const auto [w, h] = window_size(battle);
            return size_of("kelvo-battle-q") == json({{"width", w}, {"height", h}});
        },
        10s))
        << size_of("kelvo-battle-q").dump();
    EXPECT_EQ(call("core.window.title", {{"label", "kelvo-battle-q"}}), ok("battle"));
    // Queries by label also work from the second window back to the main one.
    EXPECT_EQ(call("core.window.title", {{"label", "main"}}, "battle"), ok("Dravix"));
    // The comparison includes the order: the main window was opened first but is listed second.
    EXPECT_EQ(call("core.window.list"), ok(json::array({"kelvo-battle-q", "main"})));
    EXPECT_EQ(call("core.webview.list"),
              ok(json::parse(R"([{"label": "kelvo-battle-q", "window_label": "kelvo-battle-q"},
                                 {"label": "main", "window_label": "main"}])")));
    // The internal toggles reach only the calling window.
    EXPECT_EQ(
        call("core.window.internal_toggle_maximize", {{"label", "kelvo-battle-q"}}),
        error("command core.window.internal_toggle_maximize acts only on the calling window"));
    EXPECT_EQ(call("core.event.emit_to", {{"event", "e"}, {"target", "kelvo-battle-q"}}),
              ok(nullptr));

    // Minimised by the window manager, as the X server shows it.
    EXPECT_EQ(call("core.window.is_minimized", {{"label", "kelvo-battle-q"}}), ok(false));
    // Minimised from outside, so the shell has to notice a change that it did not make. The X
    // property is awaited first, which tells a window manager that did nothing from a shell that
    // did not notice.
    run_command({"xdotool", "windowminimize", battle});
    EXPECT_TRUE(eventually([&] { return window_has_state(battle, "_NET_WM_STATE_HIDDEN"); }, 10s));
    EXPECT_TRUE(eventually(
        [&] {
            return call("core.window.is_minimized", {{"label", "kelvo-battle-q"}}) == ok(true);
        },
        10s));
    // Minimising one window must not show in the state of the other, nor must a query without a
    // label answer for the wrong window.
    EXPECT_EQ(call("core.window.is_minimized"), ok(false));
}

TEST_F(CoreCommandPages, WebviewGroup) {
    // Asked first, to serve as the expected size of the web view in the table.
    const json inner = call("core.window.inner_size")["value"];
    expect_table({
        {"core.webview.list",
         {},
         ok(json::parse(R"([{"label": "main", "window_label": "main"}])"))},
        // The web view fills its window.
        {"core.webview.position", {}, ok(json({{"x", 0}, {"y", 0}}))},
        {"core.webview.size", {}, ok(inner)},
        {"core.webview.size", {{"label", "gone"}}, error("window `gone` not found")},
        {"core.webview.internal_toggle_devtools",
         {},
         error("developer tools are turned off in this build")},
    });
}

TEST_F(CoreCommandPages, ImageAndResourcesGroups) {
    // A real PNG file, made by ImageMagick: 3x2 pixels of opaque red.
    const std::string png_path = bin_dir() + "/red.png";
    // The `PNG32:` prefix makes ImageMagick write an alpha channel as well, which matches the four
    // bytes per pixel expected below.
    run_command({"convert", "-size", "3x2", "xc:#ff0000", "PNG32:" + png_path});
    const std::string png = read_text(png_path);
    // `read_text` gives an empty string for a missing file, so a failed conversion stops here and
    // is not mistaken for a decoder error.
    ASSERT_GT(png.size(), 24u);
    const json png_size = {{"width", 3}, {"height", 2}};
    json png_bytes = json::array();
    for (char c : png) {
        // Plain `char` may be signed. Without the cast the first byte of a PNG file, 0x89, could
        // go out as -119 instead of 137 and be refused as no byte.
        png_bytes.push_back(static_cast<unsigned char>(c));
    }
    json red = json::array();
    // Six pixels for 3x2, four numbers each, 24 in all.
    for (int i = 0; i < 6; ++i) {
        red.insert(red.end(), {255, 0, 0, 255});
    }
    // Eight bytes, two pixels: enough for 2x1 and 1x2, but not for 3x1, which needs 3 * 1 * 4 =
    // 12. The second pixel is half transparent, so a lost alpha channel would be noticed.
    const json pixels = json::array({255, 0, 0, 255, 0, 0, 255, 128});
    // The rows depend on their order. Ids are handed out from 1, so the three images become 1, 2
    // and 3; the first is then closed, and both a second close and a read must fail. Images 2 and
    // 3 stay open for the checks after the table.
    expect_table({
        {"core.image.new", {{"rgba", pixels}, {"width", 2}, {"height", 1}}, ok(1)},
        {"core.image.size", {{"rid", 1}}, ok(json({{"width", 2}, {"height", 1}}))},
        {"core.image.rgba", {{"rid", 1}}, ok(pixels)},
        {"core.image.from_bytes", {{"bytes", png_bytes}}, ok(2)},
        {"core.image.size", {{"rid", 2}}, ok(png_size)},
        {"core.image.from_path", {{"path", png_path}}, ok(3)},
        {"core.image.size", {{"rid", 3}}, ok(png_size)},
        {"core.resources.close", {{"rid", 1}}, ok(nullptr)},
        {"core.resources.close", {{"rid", 1}}, error("resource id 1 not found")},
        {"core.image.rgba", {{"rid", 1}}, error("resource id 1 not found")},
        {"core.image.size",
         {{"rid", 0}},
         error("invalid args `rid` for command `core.image.size`: expected a resource id (a "
               "whole number from 1)")},
        {"core.image.size", {}, error("command core.image.size missing required key rid")},
        {"core.resources.close",
         {{"rid", "2"}},
         error("invalid args `rid` for command `core.resources.close`: expected a resource id (a "
               "whole number from 1)")},
        {"core.image.new",
         {{"rgba", pixels}, {"width", 3}, {"height", 1}},
         error("image: 3x1 RGBA needs 12 bytes, got 8")},
        {"core.image.new",
         {{"rgba", json::array({1, 2, 3, 256})}, {"width", 1}, {"height", 1}},
         error("invalid args `rgba` for command `core.image.new`: expected an array of bytes "
               "(whole numbers from 0 to 255)")},
        {"core.image.new",
         {{"rgba", json::array()}, {"width", 0}, {"height", 1}},
         error("image: width and height must be at least 1")},
        {"core.image.new",
         {{"rgba", pixels}, {"width", 1}},
         error("command core.image.new missing required key height")},
        {"core.image.from_path",
         {},
         error("command core.image.from_path missing required key path")},
    });
    // Decoded bytes and the decoded file are the same pixels, of the PNG's size.
    const json from_bytes = call("core.image.rgba", {{"rid", 2}});
    EXPECT_EQ(from_bytes, call("core.image.rgba", {{"rid", 3}}));
    EXPECT_EQ(from_bytes, ok(red));
    // Failures of the decoder come back as errors, ids are never reused.
    const json garbage = call("core.image.from_bytes", {{"bytes", json::array({1, 2, 3})}});
    // Only the "image: " prefix is compared, because the rest of the text comes from the decoder.
    EXPECT_EQ(garbage["ok"], false);
    EXPECT_TRUE(garbage["error"].get<std::string>().starts_with("image: ")) << garbage.dump();
    const json missing = call("core.image.from_path", {{"path", m_home + "/nothing.png"}});
    EXPECT_TRUE(missing["error"].get<std::string>().starts_with("image: ")) << missing.dump();
    // The next id is 4: the failed creations above used up none, and the closed id 1 is not handed
    // out again.
    EXPECT_EQ(call("core.image.new", {{"rgba", pixels}, {"width", 1}, {"height", 2}}), ok(4));

    // Another web view's resources are unknown to a page, and go with their web view.
    open_controlled("kelvo-battle-r", "battle");
    EXPECT_EQ(call("core.image.size", {{"rid", 2}}, "battle"), error("resource id 2 not found"));
    EXPECT_EQ(call("core.resources.close", {{"rid", 2}}, "battle"),
              error("resource id 2 not found"));
    // The numbering is shared between web views, so this page's first image gets 5, after the main
    // page's 4, although each page can only reach its own.
    EXPECT_EQ(call("core.image.new", {{"rgba", pixels}, {"width", 2}, {"height", 1}}, "battle"),
              ok(5));
    // The refused close from the other page has left the main page's image in place.
    EXPECT_EQ(call("core.image.size", {{"rid", 2}}), ok(png_size));
}

// On a doubled screen the answers are the X server's own pixels, to within the scale: GTK keeps
// sizes in logical pixels, so an odd device size reads one pixel larger.
TEST_F(E2E, GeometryIsInPhysicalPixelsOnADoubledScreen) {
    m_platform.set_scenario(kControlEveryWindowScenario);
    // `GDK_SCALE` makes GTK draw at twice the size, while the X screen keeps its 1600x1000 pixels.
    auto shell = launch({.set_env = {{"GDK_SCALE", "2"}}});
    auto window = window_titled(shell.pid(), "Dravix", 20s);
    ASSERT_TRUE(window) << shell.standard_error();
    ASSERT_EQ(in_page(shell, "1"), json(1));
    // `Promise.all` keeps the order of the names, so index 0 is the scale, 1 the size, 2 the
    // position and 3 the monitor.
    const std::string script =
        "Promise.all(['scale_factor', 'inner_size', 'inner_position', 'primary_monitor'].map("
        "function (q) { return invoke('core.window.' + q, {}).then(function (r) { return r.value; "
        "}); }))";
    json answer;
    std::map<std::string, std::string> x;
    // Accepts a difference of less than 2. For an X width of 801 an answer of 802 passes and 803
    // does not. A missing or non-numeric value is not near anything.
    auto near = [](const json& value, int expected) {
        return value.is_number() && std::abs(value.get<double>() - expected) < 2;
    };
    const bool agreed = eventually(
        [&] {
            answer = in_page(shell, script);
            x = xwininfo(*window);
            return answer.is_array() && answer.size() == 4 &&
                   near(answer[1]["width"], field(x, "Width")) &&
                   near(answer[1]["height"], field(x, "Height")) &&
                   near(answer[2]["x"], field(x, "Absolute upper-left X")) &&
                   near(answer[2]["y"], field(x, "Absolute upper-left Y"));
        },
        10s);
    EXPECT_TRUE(agreed) << answer.dump() << " " << field(x, "Width") << "x" << field(x, "Height");
    // The wait may have ended without a proper answer, and the lines below index into it.
    ASSERT_TRUE(answer.is_array() && answer.size() == 4) << answer.dump();
    EXPECT_EQ(answer[0], 2.0);
    // At scale 2 the screen is only 800 logical pixels wide, so a window that fits on it cannot
    // exceed 1000 unless the answer is in device pixels.
    EXPECT_GT(answer[1]["width"].get<double>(), 1000) << "logical pixels were answered";
    EXPECT_EQ(answer[3]["size"], json({{"width", 1600}, {"height", 1000}}));
    EXPECT_EQ(answer[3]["scale_factor"], 2.0);
}

// The desktop's colour scheme, as its settings hold it, gives the theme.
TEST_F(E2E, ThemeFollowsTheDesktopColourScheme) {
    // The keyfile backend of GSettings looks for its file at this place below the user's
    // configuration directory. It is written before the launch, so the setting holds from the
    // start.
    const std::string dir = std::string(std::getenv("HOME")) + "/.config/glib-2.0/settings";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/keyfile")
        << "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\n";
    m_platform.set_scenario(kControlEveryWindowScenario);
    // Selects the backend that reads the file written above. The main-window test, which sets no
    // scheme, expects "light", so "dark" here shows that the setting was read.
    auto shell = launch({.set_env = {{"GSETTINGS_BACKEND", "keyfile"}}});
    ASSERT_TRUE(window_titled(shell.pid(), "Dravix", 20s)) << shell.standard_error();
    EXPECT_EQ(in_page(shell, "invoke('core.window.theme', {})"), ok("dark"));
}

// Every granted core command with arguments of every wrong kind: each call settles, with a value
// or an error text, and the shell lives on.
TEST_F(CoreCommandPages, IllTypedArgumentsAlwaysSettle) {
    // Each entry is JavaScript source pasted into the call, because `undefined` and a `Uint8Array`
    // cannot be written as JSON. The large numbers are rounded as JavaScript doubles before they
    // are sent: 9007199254740993 arrives as 9007199254740992.
    const char* kinds[] = {
        "undefined",
        "null",
        "[1, 2]",
        "'text'",
        "new Uint8Array([1, 2, 3])",
        // Parenthesised: one element each, written over several lines.
        ("{label: 1, path: 2, paths: [3], rid: -1, x: 'a', y: null, event: {}, target: 9, "
         "directory: [], handler: 1.5, eventId: -2, rgba: 'x', bytes: {}, width: -1, height: 1e30, "
         "suffix: 4}"),
        ("{label: 'nope', rid: 18446744073709551615, paths: [], path: '', x: 1e308, y: -1e308, "
         "event: '', target: '', directory: '', handler: 9007199254740993}"),
    };
    std::string names = "[";
    for (const auto& group : shell::acl::core_command_groups()) {
        for (const auto& command : group.commands) {
            // Commands outside the default set would only meet the grant check, so they are left
            // out. `internal_toggle_maximize` is left out because it acts on the calling window
            // even without arguments and would change it on each round.
            if (command.in_default_set && command.name != "internal_toggle_maximize") {
                names += json(shell::acl::core_command_name(group.name, command.name)).dump() + ",";
            }
        }
    }
    // Each name was added with a comma after it, and the last comma becomes the closing bracket:
    // `["a","b",` turns into `["a","b"]`. This relies on at least one name having been added.
    names.back() = ']';
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        // The calls are awaited one by one, so a single call that never settles keeps the whole
        // round from returning its array, and the assertion below names the kind of argument.
        const json results = in_page(*m_shell, "(async function () { var names = " + names +
                                                   "; var out = []; for (var i = 0; i < "
                                                   "names.length; i++) { out.push(await "
                                                   "invoke(names[i], " +
                                                   kind + ")); } return out; })()");
        ASSERT_TRUE(results.is_array()) << results.dump();
        for (const json& result : results) {
            // A null value counts as an answer, since only the presence of the key is tested. An
            // error must have a text that is not empty.
            EXPECT_TRUE(result.contains("value") || result.value("error", "") != "")
                << result.dump();
        }
    }
    // An ordinary call after all the rounds shows that the shell and its bridge still work.
    EXPECT_EQ(call("core.app.version"), ok("1.0.0"));
}

// Every core command by name: the table the grant check is built from.
std::vector<std::pair<std::string, bool>> all_core_commands() {
    // Pairs each full command name with whether the default set grants it.
    std::vector<std::pair<std::string, bool>> names;
    for (const auto& group : shell::acl::core_command_groups()) {
        for (const auto& command : group.commands) {
            names.emplace_back(shell::acl::core_command_name(group.name, command.name),
                               command.in_default_set);
        }
    }
    return names;
}

void expect_refused(const json& results, const std::vector<std::string>& names) {
    // The size must match before the loop, because refusals are paired with names by position.
    // Each message has to name its own command.
    ASSERT_TRUE(results.is_array()) << results.dump();
    ASSERT_EQ(results.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(results[i], error("Command " + names[i] + " not allowed by ACL"));
    }
}

TEST_F(CoreCommandPages, RefusedOutsideTheGrant) {
    const auto commands = all_core_commands();
    // Pins the size of the command table, so a command that is added or removed has to be
    // accounted for here.
    ASSERT_EQ(commands.size(), 163u);
    std::vector<std::string> outside_default;
    json outside_call = json::array();
    for (const auto& [name, in_default] : commands) {
        if (!in_default) {
            outside_default.push_back(name);
            // The same plausible arguments go to every command, as the expected refusal depends on
            // the name alone.
            outside_call.push_back(json::array({name, {{"width", 10}, {"height", 10}}}));
        }
    }
    // From "main" on the panel: nothing that changes a window, resizing and closing included.
    EXPECT_EQ(outside_default.size(), 163u - 92u);
    expect_refused(calls(outside_call), outside_default);
    // Named outright, so these two checks do not depend on the `in_default_set` flag from which
    // the list above is built.
    EXPECT_EQ(call("core.window.set_size", {{"width", 10}, {"height", 10}}),
              error("Command core.window.set_size not allowed by ACL"));
    EXPECT_EQ(call("core.window.close"), error("Command core.window.close not allowed by ACL"));
    // The old names are no commands at all.
    EXPECT_EQ(call("plugin:window|inner_size"),
              error("Command plugin:window|inner_size not allowed by ACL"));

    // A game window on the panel's origin, and a granted window on a foreign origin: no grant
    // reaches their pages, so they do not even get the page script to call with.
    open_controlled("", "game");
    // Without a label in the request, the window named `game` is listed as `kelvo-game`.
    EXPECT_EQ(call("core.window.list"), ok(json::array({"kelvo-game", "main"})));
    EXPECT_EQ(in_page(*m_shell, "typeof window.__KELVO_SHELL__", "game"), "undefined");
    // The port makes this a different origin, although the host is the panel's and the label has
    // the same form as that of a battle window used above.
    open_controlled("kelvo-battle-f", "foreign", "https://app.kelvo.io:8443");
    EXPECT_EQ(in_page(*m_shell, "typeof window.__KELVO_SHELL__", "foreign"), "undefined");
    // The shell's process must still be there after all the refused calls.
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(m_shell->pid())));
}

}  // namespace
}  // namespace kelvo::e2e
