// Menus built by a real page: the menu bar as the X server draws it, accelerators typed through
// the X server, popups, and the shell's memory after many items.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The client area's top-left corner on the screen.
std::pair<int, int> client_origin(const std::string& window) {
    std::istringstream lines(run_command({"xwininfo", "-id", window}));
    std::string line;
    // Both stay -1 when xwininfo prints no position lines.
    int x = -1;
    int y = -1;
    while (std::getline(lines, line)) {
        if (line.find("Absolute upper-left X:") != std::string::npos) {
            // atoi skips the blanks after the colon, so "Absolute upper-left X:  200" gives 200.
            x = std::atoi(line.substr(line.find(':') + 1).c_str());
        } else if (line.find("Absolute upper-left Y:") != std::string::npos) {
            y = std::atoi(line.substr(line.find(':') + 1).c_str());
        }
    }
    return {x, y};
}

// The number of distinct colours in a part of a screenshot.
int colours_in(const std::string& shot, int x, int y, int width, int height) {
    // ImageMagick's geometry is size first, then offset: x 40, y 0, width 300 and height 25 become
    // "300x25+40+0".
    const std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" +
                             std::to_string(x) + "+" + std::to_string(y);
    // "%k" prints the number of unique colours. A flat area gives 1, and text adds more through
    // its own colour and its smoothed edges. Output that is no number gives 0.
    return std::atoi(
        run_command({"convert", shot, "-crop", crop, "+repage", "-format", "%k", "info:"}).c_str());
}

// One pixel of a screenshot as "r,g,b".
std::string pixel(const std::string& shot, int x, int y) {
    // The fx channels run from 0 to 1, so each is scaled to 0..255 and cut to a whole number. Pure
    // red comes out as exactly "255,0,0", which callers compare as text.
    const std::string text = run_command(
        {"convert", shot, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "+repage",
         "-format", "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]", "info:"});
    return text;
}

// Override-redirect windows shown on the screen (popup menus), as {x, y, width, height}.
std::vector<std::array<int, 4>> popups_on_screen() {
    std::vector<std::array<int, 4>> found;
    // Only direct children of the root window are listed, which is where override-redirect windows
    // such as menus sit.
    std::istringstream lines(run_command({"xwininfo", "-root", "-children"}));
    std::string line;
    while (std::getline(lines, line)) {
        // "     0x600003 "name": ("res" "Class")  142x60+0+0  +200+171"
        const auto id_at = line.find("0x");
        // Searches from the right, because the window's name may itself hold blanks or digits. The
        // inner rfind finds the gap before "+200+171", the outer one the gap before "142x60+0+0".
        // On a line without "  +" the outer search starts from a meaningless place, and the check
        // below drops that line.
        const auto geometry_at = line.rfind("  ", line.rfind("  +") - 1);
        if (id_at == std::string::npos || line.find("  +") == std::string::npos ||
            geometry_at == std::string::npos) {
            continue;
        }
        int width = 0;
        int height = 0;
        // The blank at the start of the format skips both spaces of the gap, so the example line
        // gives 142 and 60. The offsets after them are not read, as the absolute position comes
        // from the second xwininfo call.
        if (std::sscanf(line.c_str() + geometry_at, " %dx%d", &width, &height) != 2 ||
            width <= 10 || height <= 10) {
            continue;  // GTK keeps a few 1x1 helper windows; a menu is larger
        }
        const std::string id = line.substr(id_at, line.find(' ', id_at) - id_at);
        // The list of children tells neither whether a window is override-redirect nor whether it
        // is mapped, so each candidate is asked about by its id.
        const std::string attributes = run_command({"xwininfo", "-id", id});
        if (attributes.find("Override Redirect State: yes") == std::string::npos ||
            attributes.find("Map State: IsViewable") == std::string::npos) {
            continue;
        }
        // The size is already known from the list; the two zeros are filled in from the attributes
        // below.
        std::array<int, 4> box{0, 0, width, height};
        std::istringstream fields(attributes);
        std::string field;
        while (std::getline(fields, field)) {
            // Runs on every line, also those without a colon: npos + 1 wraps to 0, so the whole
            // line is parsed. The value is used only for the two position lines.
            const int value = std::atoi(field.substr(field.find(':') + 1).c_str());
            if (field.find("Absolute upper-left X:") != std::string::npos) {
                box[0] = value;
            } else if (field.find("Absolute upper-left Y:") != std::string::npos) {
                box[1] = value;
            }
        }
        found.push_back(box);
    }
    return found;
}

// Starts one shell per test and drives it from two sides: commands go through the page's control
// loop by in_page, while keys and clicks go through the X server with xdotool. The helpers that
// use ASSERT return only from themselves when they fail, so a test that needs their result has to
// check HasFatalFailure() before it goes on.
class MenuPages : public E2E {
protected:
    void SetUp() override {
        E2E::SetUp();
        // Set before the launch, so that the first page the shell loads already runs the control
        // loop.
        m_platform.set_scenario(kControlEveryWindowScenario);
        m_shell.emplace(launch());
        auto main = window_titled(m_shell->pid(), "Dravix", 20s);
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so tests may use m_shell
        // and m_main without checking them.
        ASSERT_TRUE(main) << m_shell->standard_error();
        m_main = *main;
        // A trivial round trip shows that the page's control loop answers before a test sends real
        // calls.
        ASSERT_EQ(in_page(*m_shell, "1"), json(1));
    }

    // Opens window "kelvo-battle-1", titled "battle", whose page runs the control loop as
    // "battle".
    void open_battle_window() {
        // The "control=battle" in the URL gives the page's loop the name under which in_page
        // reaches it; the window's label is a separate name, used in the shell's commands.
        ASSERT_EQ(in_page(*m_shell, "invoke('kelvo_open_window', " +
                                        json({{"url", "https://app.kelvo.io/app/b?control=battle"},
                                              {"title", "battle"},
                                              {"label", "kelvo-battle-1"}})
                                            .dump() +
                                        ")"),
                  ok(nullptr));
        ASSERT_TRUE(window_titled(m_shell->pid(), "battle", 20s));
        // The window's title alone does not show that its page is ready, so the control loop is
        // asked as well.
        ASSERT_EQ(in_page(*m_shell, "1", "battle"), json(1));
    }

    // Gives the whole answer, with "ok" and then the value or the error, so that refusals can be
    // compared too. The name and arguments are dumped as JSON, which also quotes them correctly as
    // JavaScript.
    json call(const std::string& command, const json& args = json::object(),
              const std::string& target = "main") {
        return in_page(*m_shell, "invoke(" + json(command).dump() + ", " + args.dump() + ")",
                       target);
    }
    // For calls to the main page that must succeed. A refusal is recorded as a non-fatal failure
    // and gives null, so the test runs on with that null.
    json value(const std::string& command, const json& args = json::object()) {
        const json result = call(command, args);
        EXPECT_EQ(result.value("ok", false), true) << command << " " << result.dump();
        return result.value("value", json());
    }

    // Starts collecting the page's menu events; `events()` answers and clears them.
    void collect_events() {
        // The script awaits listen, so the listener is in place before the test types its first
        // key. Calling this twice on one page would add a second listener and record each event
        // twice.
        ASSERT_EQ(in_page(*m_shell, R"JS((async function () {
  window.menuEvents = [];
  await window.__KELVO_SHELL__.event.listen("core://menu-activated",
                                            function (e) { window.menuEvents.push(e.payload); });
  return 1;
})())JS"),
                  json(1));
    }
    json events() {
        // Reading and emptying happen in one synchronous script, so no event can arrive between
        // the two and be lost.
        return in_page(
            *m_shell,
            "(function () { var e = window.menuEvents; window.menuEvents = []; return e; })()");
    }
    // Waits until the page has `count` events, or a while.
    json events_when(std::size_t count) {
        // Each poll empties the page's list, so the events are gathered here across polls. After 5
        // s it returns what came, which may be fewer than `count`; it may also be more. Callers
        // compare the whole array, so a surplus event that has arrived fails the test as well.
        json got = json::array();
        eventually(
            [&] {
                for (const json& e : events()) {
                    got.push_back(e);
                }
                return got.size() >= count;
            },
            5s);
        return got;
    }

    void key(const std::string& keys) {
        // The keys go to whichever window has the focus, so the main window is activated first,
        // and --sync waits until that has happened.
        run_command({"xdotool", "windowactivate", "--sync", m_main});
        run_command({"xdotool", "key", "--clearmodifiers", keys});
    }

    // A page that closes its own window may or may not report the call before it goes; what it
    // reported must not be taken as the answer to the next call.
    void drain_reports() {
        // Ends at the first 300 ms in which no report arrives.
        while (m_platform.wait_report(300ms)) {
        }
    }

    // Empty until SetUp launches the shell, since the scenario has to be set first.
    std::optional<ShellProcess> m_shell;
    // The main window's X id, as xdotool and xwininfo take it.
    std::string m_main;
};

// One long sequence on one menu bar: every part starts from the state that the part before it
// left, such as the accelerator, the enabled flag and the number of items.
TEST_F(MenuPages, MenuBarAboveThePageWithAcceleratorsAndRemoval) {
    // A red page, so that the bar stands out from it in the screenshot.
    ASSERT_EQ(in_page(*m_shell,
                      "document.documentElement.style.background = 'rgb(255, 0, 0)'; "
                      "document.body.style.background = 'rgb(255, 0, 0)'; 1"),
              json(1));
    // Measured while there is no menu bar, as the base for the comparisons after it appears.
    const json size_before = value("core.webview.size");
    const json inner_before = value("core.window.inner_size");
    // 2 x 2 pixels with four bytes each make the 16 values.
    const json icon = value(
        "core.image.new", {{"width", 2}, {"height", 2}, {"rgba", json(std::vector<int>(16, 200))}});

    const json tree = json::parse(R"({"kind": "menu", "id": "bar", "items": [
      {"kind": "submenu", "id": "file", "text": "F", "items": [
        {"kind": "normal", "id": "save", "text": "Save", "accelerator": "CmdOrCtrl+Shift+S"},
        {"kind": "check", "id": "wrap", "text": "Wrap lines", "accelerator": "Ctrl+Shift+W"},
        {"kind": "icon", "id": "pic", "text": "Picture", "icon": 0},
        {"kind": "predefined", "predefined": "separator"},
        {"kind": "predefined", "id": "copy", "predefined": "copy"}
      ]},
      {"kind": "submenu", "id": "help", "text": "Help Menu With A Long Name", "items": [
        {"kind": "predefined", "predefined": "about"}
      ]}
    ]})");
    json with_icon = tree;
    // The icon's handle exists only at run time, so it is written into the parsed tree here:
    // items[0] is "file", and its items[2] is "pic".
    with_icon["items"][0]["items"][2]["icon"] = icon;
    const json made = value("core.menu.new", with_icon);
    ASSERT_TRUE(made.contains("rid")) << made.dump();
    EXPECT_EQ(made["id"], "bar");
    const std::uint64_t bar = made["rid"];
    ASSERT_EQ(call("core.menu.set_as_window_menu", {{"rid", bar}}), ok(nullptr));

    // The web view keeps the window's size less the bar, which sits above it.
    json position;
    json size_after;
    ASSERT_TRUE(eventually(
        [&] {
            // The layout may change only after the command has been answered, so the web view's
            // top edge is polled until it has moved down.
            position = value("core.webview.position");
            size_after = value("core.webview.size");
            return position["y"].get<int>() > 0;
        },
        5s));
    // The web view begins where the bar ends, so its y is the bar's height.
    const int bar_height = position["y"];
    EXPECT_GT(bar_height, 15);
    EXPECT_LT(bar_height, 60);
    EXPECT_EQ(position["x"], 0);
    EXPECT_EQ(size_after["width"], size_before["width"]);
    // With a view 800 high before and a bar of 25, the view must now be 775 high.
    EXPECT_EQ(size_after["height"].get<int>(), size_before["height"].get<int>() - bar_height);
    // The window's inner size counts the bar as part of it, so it must not change.
    EXPECT_EQ(value("core.window.inner_size"), inner_before);
    EXPECT_EQ(in_page(*m_shell, "window.innerHeight"), size_after["height"]);

    // The corner of the client area, bar included: the bar covers cy to cy + bar_height, and the
    // page starts below that.
    const auto [cx, cy] = client_origin(m_main);
    std::string shot;
    // Drawn: the bar's strip is not the page's red and holds text; the page below is red.
    ASSERT_TRUE(eventually(
        [&] {
            shot = save_screenshot("menu-bar");
            // Two probes near the left edge: 5 pixels below the bar for the page, and half way
            // down the bar for the bar. Both must hold in the same screenshot.
            return pixel(shot, cx + 5, cy + bar_height + 5) == "255,0,0" &&
                   pixel(shot, cx + 5, cy + bar_height / 2) != "255,0,0";
        },
        10s))
        << shot;
    // The strip starts 40 pixels in, past the one-letter first submenu, so its colours come from
    // the second one.
    EXPECT_GT(colours_in(shot, cx + 40, cy, 300, bar_height), 2) << "the second submenu's text";

    // Accelerators typed on the keyboard reach the page with the item's id; a check item
    // toggles first.
    collect_events();
    key("ctrl+shift+s");
    // "CmdOrCtrl" in the accelerator is answered by the Ctrl key here.
    EXPECT_EQ(events_when(1), json::parse(R"([{"id": "save"}])"));
    key("ctrl+shift+w");
    // The event carries the state after the toggle: the item was made unchecked, so the first
    // press reports true.
    EXPECT_EQ(events_when(1), json::parse(R"([{"id": "wrap", "checked": true}])"));
    // "core.menu.get" turns the id into the submenu's handle, and "core.menu.items" then lists its
    // children in order.
    json file_items =
        value("core.menu.items",
              {{"rid", value("core.menu.get", {{"rid", bar}, {"id", "file"}})["rid"]}});
    // The separator counts as an item, so there are five. The indexes used below rely on this: 0
    // is "save" and 1 is "wrap".
    ASSERT_EQ(file_items.size(), 5u) << file_items.dump();
    const std::uint64_t wrap = file_items[1]["rid"];
    EXPECT_EQ(call("core.menu.is_checked", {{"rid", wrap}}), ok(true));
    key("ctrl+shift+w");
    EXPECT_EQ(events_when(1), json::parse(R"([{"id": "wrap", "checked": false}])"));
    EXPECT_EQ(call("core.menu.is_checked", {{"rid", wrap}}), ok(false));
    // Set by the page: no event, and the next toggle starts from the new state.
    EXPECT_EQ(call("core.menu.set_checked", {{"rid", wrap}, {"checked", true}}), ok(nullptr));
    key("ctrl+shift+w");
    // The page set the item to checked, so this press turns it off. Had set_checked sent an event
    // of its own, the array would hold two entries.
    EXPECT_EQ(events_when(1), json::parse(R"([{"id": "wrap", "checked": false}])"));
    // A new accelerator replaces the old one; a disabled item does not fire.
    const std::uint64_t save = file_items[0]["rid"];
    EXPECT_EQ(call("core.menu.set_accelerator", {{"rid", save}, {"accelerator", "Alt+F7"}}),
              ok(nullptr));
    // The old keys are typed before the new ones and the events are read once. If both worked, two
    // "save" events would show.
    key("ctrl+shift+s");
    key("alt+F7");
    EXPECT_EQ(events_when(1), json::parse(R"([{"id": "save"}])"));
    EXPECT_EQ(call("core.menu.set_enabled", {{"rid", save}, {"enabled", false}}), ok(nullptr));
    key("alt+F7");
    // An event that must not come cannot be waited for, so it gets a fixed half second to appear.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(events(), json::array());
    EXPECT_EQ(call("core.menu.set_enabled", {{"rid", save}, {"enabled", true}}), ok(nullptr));

    // Clicked open, the submenu shows its five items; a click on one sends its event.
    run_command({"xdotool", "mousemove", std::to_string(cx + 8),
                 std::to_string(cy + bar_height / 2), "click", "1"});
    std::vector<std::array<int, 4>> open;
    ASSERT_TRUE(eventually(
        [&] {
            // Exactly one popup must be open, since the lines below read its box from open[0].
            open = popups_on_screen();
            return open.size() == 1;
        },
        10s));
    save_screenshot("menu-bar-open");
    // The menu hangs from the lower edge of the bar; the 12 pixels allow for the margin of GTK's
    // popup window.
    EXPECT_NEAR(open[0][1], cy + bar_height, 12);
    EXPECT_GT(open[0][3], 4 * 20) << "normal, check, icon, separator and copy items";
    // 40 pixels across and 16 down from the popup's corner lies on the first item, "Save", which
    // is why it had to be enabled again before.
    run_command({"xdotool", "mousemove", std::to_string(open[0][0] + 40),
                 std::to_string(open[0][1] + 16), "click", "1"});
    EXPECT_EQ(events_when(1), json::parse(R"([{"id": "save"}])"));
    EXPECT_TRUE(eventually([] { return popups_on_screen().empty(); }, 10s));

    // Removing the item takes it off the bar: its accelerator is gone with it.
    const std::uint64_t file = value("core.menu.get", {{"rid", bar}, {"id", "file"}})["rid"];
    EXPECT_EQ(call("core.menu.remove", {{"rid", file}, {"item", save}}), ok(nullptr));
    // "save" is enabled and still has Alt+F7 at this point, so silence can come only from its
    // removal.
    key("alt+F7");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(events(), json::array());
    EXPECT_EQ(value("core.menu.items", {{"rid", file}}).size(), 4u);
    // Removing the second submenu leaves the bar beside the first one empty.
    const json removed = value("core.menu.remove_at", {{"rid", bar}, {"position", 1}});
    // The answer names the item that was taken out. Its handle stays usable, and the append
    // further down puts the same submenu back.
    EXPECT_EQ(removed["id"], "help");
    ASSERT_TRUE(eventually(
        [&] {
            shot = save_screenshot("menu-bar-removed");
            // Two pixels are left off at the top and the bottom, so that an edge line of the bar
            // does not count as a colour. One single colour means that no text is left there.
            return colours_in(shot, cx + 40, cy + 2, 300, bar_height - 4) == 1;
        },
        10s))
        << shot;
    // Put back, it shows again.
    EXPECT_EQ(call("core.menu.append", {{"rid", bar}, {"items", {removed["rid"]}}}), ok(nullptr));
    ASSERT_TRUE(eventually(
        [&] {
            shot = save_screenshot("menu-bar-again");
            return colours_in(shot, cx + 40, cy + 2, 300, bar_height - 4) > 2;
        },
        10s))
        << shot;
}

// The rows of the table act on one shared menu and run in order, so a row added or moved changes
// what later rows must expect.
TEST_F(MenuPages, CommandsAnswerAndRefuseClearly) {
    const json made = value("core.menu.new", json::parse(R"({"kind": "menu", "items": [
        {"kind": "normal", "id": "a", "text": "A"},
        {"kind": "check", "id": "b", "text": "B", "checked": true, "enabled": false}]})"));
    const std::uint64_t menu = made["rid"];
    // The menu was given no id, so the shell makes one up with this prefix.
    EXPECT_TRUE(made["id"].get<std::string>().starts_with("item-")) << made.dump();
    const json list = value("core.menu.items", {{"rid", menu}});
    ASSERT_EQ(list.size(), 2u);
    const std::uint64_t a = list[0]["rid"];
    const std::uint64_t b = list[1]["rid"];
    // Made on its own, outside the menu, so that the table can add it, take it out and close it.
    const std::uint64_t c =
        value("core.menu.new", {{"kind", "normal"}, {"id", "c"}, {"text", "C"}})["rid"];
    // The menu starts as a, b. Prepending c gives c, a, b, so an insert may go to positions 0 to
    // 3, and 9 is refused with that range. The separator at 3 gives four items, and remove_at 0
    // takes c out again. Position 7 is then past the end, which answers null and not an error,
    // while removing c a second time by its handle is an error. Last, c is closed, and each later
    // use of its handle is "not found".
    const std::vector<std::tuple<std::string, json, json>> table = {
        {"core.menu.text", {{"rid", a}}, ok("A")},
        {"core.menu.set_text", {{"rid", a}, {"text", "A2"}}, ok(nullptr)},
        {"core.menu.text", {{"rid", a}}, ok("A2")},
        {"core.menu.is_enabled", {{"rid", b}}, ok(false)},
        {"core.menu.is_checked", {{"rid", b}}, ok(true)},
        {"core.menu.set_checked", {{"rid", b}, {"checked", false}}, ok(nullptr)},
        {"core.menu.is_checked", {{"rid", b}}, ok(false)},
        {"core.menu.is_checked",
         {{"rid", a}},
         error("resource id " + std::to_string(a) + " is not a check item")},
        {"core.menu.prepend", {{"rid", menu}, {"items", {c}}}, ok(nullptr)},
        {"core.menu.get",
         {{"rid", menu}, {"id", "c"}},
         ok({{"rid", c}, {"id", "c"}, {"kind", "normal"}})},
        {"core.menu.get", {{"rid", menu}, {"id", "zz"}}, ok(nullptr)},
        {"core.menu.append",
         {{"rid", menu}, {"items", {c}}},
         error("menu item `c` is in a menu already; remove it from there first")},
        {"core.menu.append",
         {{"rid", menu}, {"items", {menu}}},
         error("a menu cannot be an item of a menu; make it a submenu")},
        {"core.menu.append",
         {{"rid", a}, {"items", json::array()}},
         error("resource id " + std::to_string(a) + " is not a menu or submenu")},
        {"core.menu.insert",
         {{"rid", menu}, {"position", 9}, {"items", json::array()}},
         error("invalid args `position` for command `core.menu.insert`: expected a whole number "
               "from 0 to 3")},
        {"core.menu.insert",
         {{"rid", menu},
          {"position", 3},
          {"items", {{{"kind", "predefined"}, {"predefined", "separator"}}}}},
         ok(nullptr)},
        {"core.menu.remove_at",
         {{"rid", menu}, {"position", 0}},
         ok({{"rid", c}, {"id", "c"}, {"kind", "normal"}})},
        {"core.menu.remove_at", {{"rid", menu}, {"position", 7}}, ok(nullptr)},
        {"core.menu.remove",
         {{"rid", menu}, {"item", c}},
         error("menu item `c` is not in this menu")},
        {"core.menu.set_accelerator",
         {{"rid", a}, {"accelerator", "Ctrl+Nope"}},
         error(R"(invalid accelerator "Ctrl+Nope": "Nope" is not a key)")},
        {"core.menu.set_accelerator", {{"rid", a}, {"accelerator", nullptr}}, ok(nullptr)},
        {"core.menu.set_icon",
         {{"rid", a}, {"icon", 1}},
         error("resource id " + std::to_string(a) + " is not an icon item")},
        {"core.menu.new",
         {{"kind", "knob"}},
         error("invalid args `kind` for command `core.menu.new`: expected one of menu, submenu, "
               "normal, check, icon, predefined; got `knob`")},
        {"core.menu.new",
         {{"kind", "menu"}, {"items", {{{"kind", "normal"}, {"enabled", "yes"}}}}},
         error("invalid args `items[0].enabled` for command `core.menu.new`: expected a boolean")},
        {"core.menu.new",
         {{"kind", "predefined"}, {"predefined", "explode"}},
         error("invalid args `predefined` for command `core.menu.new`: expected one of separator, "
               "copy, cut, paste, select_all, undo, redo, minimize, maximize, fullscreen, "
               "close_window, quit, about; got `explode`")},
        {"core.menu.new",
         {{"kind", "normal"}, {"items", json::array()}},
         error("a normal item holds no items")},
        {"core.menu.set_as_windows_menu",
         {{"rid", menu}},
         error("command core.menu.set_as_windows_menu is not supported on Linux")},
        {"core.menu.set_as_help_menu",
         {{"rid", menu}},
         error("command core.menu.set_as_help_menu is not supported on Linux")},
        {"core.menu.set_as_window_menu",
         {{"rid", a}},
         error("resource id " + std::to_string(a) + " is not a menu")},
        {"core.resources.close", {{"rid", c}}, ok(nullptr)},
        {"core.resources.close",
         {{"rid", c}},
         error("resource id " + std::to_string(c) + " not found")},
        {"core.menu.text", {{"rid", c}}, error("resource id " + std::to_string(c) + " not found")},
    };
    for (const auto& [command, args, expected] : table) {
        // A failure inside the loop would otherwise show only the shared line below; this adds the
        // row's command and arguments.
        SCOPED_TRACE(command + " " + args.dump());
        EXPECT_EQ(call(command, args), expected);
    }
    // The default menu: the application's, editing, view and window submenus.
    const json standard = value("core.menu.create_default");
    const json top = value("core.menu.items", {{"rid", standard["rid"]}});
    ASSERT_EQ(top.size(), 4u);
    // The first submenu carries the application's name as its text.
    EXPECT_EQ(value("core.menu.text", {{"rid", top[0]["rid"]}}), "Kelvo-dravix");
    EXPECT_EQ(value("core.menu.text", {{"rid", top[1]["rid"]}}), "Edit");
    EXPECT_EQ(call("core.menu.set_as_app_menu", {{"rid", standard["rid"]}}), ok(nullptr));
    // Deep trees are refused, not recursed into without end.
    json deep = {{"kind", "normal"}};
    // Wraps one normal item in 40 submenus, which is beyond the limit of 32 levels named in the
    // error.
    for (int i = 0; i < 40; ++i) {
        deep = {{"kind", "submenu"}, {"items", {deep}}};
    }
    EXPECT_EQ(call("core.menu.new", deep), error("menu: items nest deeper than 32 levels"));
}

TEST_F(MenuPages, ResourcesOfAnotherWebViewAreUnknown) {
    open_battle_window();
    // An ASSERT in the helper leaves only the helper, so the test has to stop itself here.
    if (HasFatalFailure()) {
        return;
    }
    const std::uint64_t menu = value("core.menu.new", {{"kind", "menu"}})["rid"];
    // The handle is valid, but only for the main page. The other page gets the same words as for a
    // handle that does not exist, so the answer does not reveal that the menu is there.
    EXPECT_EQ(call("core.menu.items", {{"rid", menu}}, "battle"),
              error("resource id " + std::to_string(menu) + " not found"));
    EXPECT_EQ(call("core.resources.close", {{"rid", menu}}, "battle"),
              error("resource id " + std::to_string(menu) + " not found"));
    // The menu is the caller's own, and the call is refused because the label names another
    // window.
    EXPECT_EQ(call("core.menu.set_as_window_menu", {{"rid", menu}, {"label", "kelvo-battle-1"}}),
              error("command core.menu.set_as_window_menu acts only on the calling window"));
    // The menu still answers its owner, with an empty list, so the other page's attempt to close
    // it had no effect.
    EXPECT_EQ(call("core.menu.items", {{"rid", menu}}), ok(json::array()));
}

TEST_F(MenuPages, AppMenuShowsInEveryWindowAndGoesWithItsWebView) {
    open_battle_window();
    if (HasFatalFailure()) {
        return;
    }
    // Made by the battle page on purpose: the menu belongs to that web view, which is closed
    // further down while the main window stays.
    const json made = call("core.menu.create_default", json::object(), "battle");
    ASSERT_EQ(call("core.menu.set_as_app_menu", {{"rid", made["value"]["rid"]}}, "battle"),
              ok(nullptr));
    // The web view's y in its window equals the height of the bar above it, so 0 means that no bar
    // is shown.
    auto bar_in = [&](const std::string& target) {
        return call("core.webview.position", json::object(), target)["value"]["y"].get<int>();
    };
    EXPECT_TRUE(eventually([&] { return bar_in("main") > 0 && bar_in("battle") > 0; }, 5s));
    // A window's own menu takes the place of the application's there only.
    const std::uint64_t own = value("core.menu.new", {{"kind", "menu"}})["rid"];
    EXPECT_EQ(call("core.menu.set_as_window_menu", {{"rid", own}}), ok(nullptr));
    // An empty menu of the window's own still hides the application's menu, so the bar shrinks to
    // nothing and does not fall back.
    EXPECT_TRUE(eventually([&] { return bar_in("main") == 0; }, 5s)) << "an empty bar";
    EXPECT_EQ(call("core.resources.close", {{"rid", own}}), ok(nullptr));
    const std::uint64_t other = value(
        "core.menu.new",
        json::parse(R"({"kind": "menu", "items": [{"kind": "normal", "text": "x"}]})"))["rid"];
    EXPECT_EQ(call("core.menu.set_as_window_menu", {{"rid", other}}), ok(nullptr));
    // The web view that made the application menu goes: its menu goes from every window.
    const std::uint64_t main_bar = value("core.webview.position")["y"];
    // Sent without waiting for an answer, because the page closes its own window and may be gone
    // before it can report.
    m_platform.push_command("invoke('kelvo_window_ctl', {op: 'close'})", "battle");
    // The zero timeout makes each lookup a single look; eventually does the repeating.
    EXPECT_TRUE(eventually([&] { return !window_titled(m_shell->pid(), "battle", 0ms); }, 20s));
    drain_reports();
    EXPECT_EQ(value("core.webview.position")["y"], main_bar) << "the window's own menu stays";
}

TEST_F(MenuPages, PopupOpensAtThePositionAndCloses) {
    const std::uint64_t menu = value("core.menu.new", json::parse(R"({"kind": "menu", "items": [
        {"kind": "normal", "id": "one", "text": "First entry"},
        {"kind": "normal", "id": "two", "text": "Second entry"}]})"))["rid"];
    run_command({"xdotool", "windowactivate", "--sync", m_main});
    // No popup may be open beforehand, or the search below could take it for the one opened here.
    ASSERT_TRUE(popups_on_screen().empty());
    // The position counts from the window's client area, not from the screen, so the popup is
    // expected at cx + 200, cy + 150.
    ASSERT_EQ(call("core.menu.popup", {{"rid", menu}, {"x", 200}, {"y", 150}}), ok(nullptr));
    const auto [cx, cy] = client_origin(m_main);
    std::vector<std::array<int, 4>> shown;
    ASSERT_TRUE(eventually(
        [&] {
            shown = popups_on_screen();
            return !shown.empty();
        },
        10s))
        << m_shell->standard_error();
    save_screenshot("menu-popup");
    ASSERT_EQ(shown.size(), 1u);
    // GTK's menu window has a margin of a few pixels for its shadow around the menu itself.
    EXPECT_NEAR(shown[0][0], cx + 200, 12);
    EXPECT_NEAR(shown[0][1], cy + 150, 12);
    EXPECT_GT(shown[0][2], 60);
    EXPECT_GT(shown[0][3], 30);
    run_command({"xdotool", "key", "Escape"});
    EXPECT_TRUE(eventually([] { return popups_on_screen().empty(); }, 10s));
    // The menu is still the page's, and it opens again.
    EXPECT_EQ(call("core.menu.popup", {{"rid", menu}, {"x", 10}, {"y", 10}}), ok(nullptr));
    // Escape would do nothing before the popup is up, so its appearance is waited for first.
    EXPECT_TRUE(eventually([] { return !popups_on_screen().empty(); }, 10s));
    run_command({"xdotool", "key", "Escape"});
    EXPECT_TRUE(eventually([] { return popups_on_screen().empty(); }, 10s));
}

// Makes 10,000 items in a submenu of the window's menu bar and closes them all, `ROUNDS` times.
// With KEEP, each round's submenu stays in a bar that keeps them all instead.
constexpr const char* kManyItems = R"JS((async function () {
  var call = window.__KELVO_SHELL__.core.invoke;
  if (KEEP && !window.keeper) {
    window.keeper = await call("core.menu.new", { kind: "menu" });
    await call("core.menu.set_as_window_menu", { rid: window.keeper.rid });
  }
  for (var round = 0; round < ROUNDS; round++) {
    var menu = await call("core.menu.new", { kind: "menu" });
    var sub = await call("core.menu.new", { kind: "submenu", text: "Many" });
    var made = [];
    for (var i = 0; i < 10000; i++) {
      made.push(call("core.menu.new",
          { kind: "normal", text: "Item " + i, accelerator: i % 2 ? "Ctrl+K" : null }));
    }
    var rids = (await Promise.all(made)).map(function (item) { return item.rid; });
    await call("core.menu.append", { rid: sub.rid, items: rids });
    await Promise.all(rids.map(function (rid) { return call("core.resources.close", { rid: rid }); }));
    if (KEEP) {
      await call("core.menu.append", { rid: window.keeper.rid, items: [sub.rid] });
      continue;
    }
    await call("core.menu.append", { rid: menu.rid, items: [sub.rid] });
    await call("core.menu.set_as_window_menu", { rid: menu.rid });
    var empty = await call("core.menu.new", { kind: "menu" });
    await call("core.menu.set_as_window_menu", { rid: empty.rid });
    await call("core.resources.close", { rid: menu.rid });
    await call("core.resources.close", { rid: sub.rid });
    await call("core.resources.close", { rid: empty.rid });
  }
  return ROUNDS;
})())JS";

// Built by appending rather than by std::string::replace, whose inlined copy g++ 12 at -O3
// wrongly reports as overlapping (-Wrestrict).
std::string with_each(std::string_view text, std::string_view name, std::string_view value) {
    std::string out;
    // Takes the text piece by piece: up to the match, then the value, then on behind the match.
    // The inserted value is not searched again, so it may itself contain the name. The name must
    // not be empty, as an empty one would match at 0 without end.
    for (std::size_t at; (at = text.find(name)) != std::string_view::npos;) {
        out.append(text.substr(0, at)).append(value);
        text.remove_prefix(at + name.size());
    }
    // Adds what follows the last match, or the whole text when there was none.
    return out.append(text);
}

std::string many_items(int rounds, bool keep = false) {
    // The names are replaced everywhere as plain text, case-sensitively, so "window.keeper" is
    // untouched by KEEP. The script ends with "return ROUNDS", so a run of 2 rounds reports 2.
    return with_each(with_each(kManyItems, "KEEP", keep ? "true" : "false"), "ROUNDS",
                     std::to_string(rounds));
}

TEST_F(MenuPages, TenThousandItemsMadeAndClosedLeaveMemoryAtItsLevel) {
    if (!kMemoryLevelsHold) {
        GTEST_SKIP() << kMemoryLevelsNote;
    }
    // The first round brings the allocator and GTK's caches to their working size.
    auto run = [&](int rounds, bool keep = false) {
        m_platform.push_command(many_items(rounds, keep));
        // The rounds take long, so the report is awaited for up to 150 s. If none comes, the text
        // stands in its place, fails the comparison with the number of rounds and shows up in its
        // message.
        return report_from(*m_shell, 150s).value_or("no answer from the page");
    };
    ASSERT_EQ(run(1), json(1));
    // Taken after the first round, so that one-time growth does not count as a leak.
    const long before = resident_kib(m_shell->pid());
    ASSERT_EQ(run(2), json(2));
    const long after = resident_kib(m_shell->pid());
    RecordProperty("rss_before_kib", std::to_string(before));
    RecordProperty("rss_after_kib", std::to_string(after));
    std::cout << "shell RSS: " << before << " KiB before, " << after
              << " KiB after 2 x 10,000 items\n";
    // The level moves by a few megabytes from round to round (the allocator and the web
    // engine's own caches); two rounds that kept their 20,000 items with their widgets would
    // hold far more than the margin.
    EXPECT_LT(after - before, 16 * 1024);
    // The margin is well below what the items cost while they live.
    ASSERT_EQ(run(2, true), json(2));
    const long kept = resident_kib(m_shell->pid());
    std::cout << "shell RSS: " << kept << " KiB with 2 x 10,000 items kept\n";
    // Shows that the limit above can catch a leak: 16 MiB over 20,000 items is about 840 bytes
    // each, and items that are really kept must cost more than that.
    EXPECT_GT(kept - after, 16 * 1024);
}

// The page does not close any of its menus or items here; they have to go with its web view when
// the window closes.
TEST_F(MenuPages, ItemsOfAWebViewThatGoesAreFreed) {
    if (!kMemoryLevelsHold) {
        GTEST_SKIP() << kMemoryLevelsNote;
    }
    const std::string battle_url = "https://app.kelvo.io/app/b?control=battle";
    // Each round opens a window with a label and title of its own, but with the same URL, so
    // in_page reaches its page as "battle" every time. The window must be gone before the next
    // round starts.
    auto round = [&](int n) {
        const std::string label = "kelvo-battle-" + std::to_string(n);
        EXPECT_EQ(
            in_page(*m_shell,
                    "invoke('kelvo_open_window', " +
                        json({{"url", battle_url}, {"title", label}, {"label", label}}).dump() +
                        ")"),
            ok(nullptr));
        EXPECT_TRUE(window_titled(m_shell->pid(), label, 20s));
        EXPECT_EQ(in_page(*m_shell, R"JS((async function () {
  var menu = await window.__KELVO_SHELL__.core.invoke("core.menu.new", { kind: "menu" });
  var sub = await window.__KELVO_SHELL__.core.invoke("core.menu.new", { kind: "submenu", text: "S" });
  for (var i = 0; i < 10000; i++) {
    var item = await window.__KELVO_SHELL__.core.invoke("core.menu.new", { kind: "check", text: "Item " + i });
    await window.__KELVO_SHELL__.core.invoke("core.menu.append", { rid: sub.rid, items: [item.rid] });
  }
  await window.__KELVO_SHELL__.core.invoke("core.menu.append", { rid: menu.rid, items: [sub.rid] });
  await window.__KELVO_SHELL__.core.invoke("core.menu.set_as_window_menu", { rid: menu.rid });
  return 1;
})())JS",
                          "battle"),
                  json(1));
        m_platform.push_command("invoke('kelvo_window_ctl', {op: 'close'})", "battle");
        // Memory may be measured only once the window has gone, so this waits for it to disappear.
        EXPECT_TRUE(eventually(
            [&] { return !window_titled(m_shell->pid(), label, 0ms).has_value(); }, 20s));
        drain_reports();
    };
    // The first round only brings the process to its working size; the three after it are
    // measured.
    round(1);
    const long before = resident_kib(m_shell->pid());
    round(2);
    round(3);
    round(4);
    const long after = resident_kib(m_shell->pid());
    std::cout << "shell RSS: " << before << " KiB before, " << after
              << " KiB after 3 web views with 10,000 items went\n";
    // Three rounds make 30,000 items, so keeping even 560 bytes of each would go beyond the 16
    // MiB.
    EXPECT_LT(after - before, 16 * 1024);
}

}  // namespace
}  // namespace kelvo::e2e
