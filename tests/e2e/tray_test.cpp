// Tray icons made by a real page, read back over the session bus from a StatusNotifierWatcher
// of the test's own, and without any watcher.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/status_notifier_watcher.h"

namespace kelvo::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kControlScenario = R"JS(
if (window.__KV_BOOT_LANG !== undefined) {
  control("main");
}
)JS";

class TrayPages : public E2E {
protected:
    void start_shell() {
        m_platform.set_scenario(kControlScenario);
        m_shell.emplace(launch());
        ASSERT_TRUE(window_titled(m_shell->pid(), "Dravix", 20s)) << m_shell->standard_error();
        ASSERT_EQ(in_page(*m_shell, "1"), json(1));
    }
    json call(const std::string& command, const json& args = json::object()) {
        return in_page(*m_shell, "invoke(" + json(command).dump() + ", " + args.dump() + ")");
    }
    json value(const std::string& command, const json& args = json::object()) {
        const json result = call(command, args);
        EXPECT_EQ(result.value("ok", false), true) << command << " " << result.dump();
        return result.value("value", json());
    }

    std::optional<ShellProcess> m_shell;
};

// Waits for the property to read `expected`; answers what it read last.
std::string property_when(const RegisteredItem& item, const std::string& name,
                          const std::string& expected) {
    std::string last;
    eventually(
        [&] {
            last = item_property(item, name).value_or("<no answer>");
            return last == expected;
        },
        10s);
    return last;
}

TEST_F(TrayPages, ItemOnTheBusShowsWhatThePageSet) {
    auto watcher = StatusNotifierWatcher::start();
    ASSERT_TRUE(watcher) << "the watcher's name cannot be had on the session bus";
    start_shell();

    const json icon = value(
        "core.image.new", {{"width", 4}, {"height", 4}, {"rgba", json(std::vector<int>(64, 120))}});
    const json menu = value("core.menu.new", json::parse(R"({"kind": "menu", "items": [
        {"kind": "normal", "id": "open", "text": "Open the panel"},
        {"kind": "predefined", "predefined": "separator"},
        {"kind": "submenu", "text": "More", "items": [
          {"kind": "check", "id": "mute", "text": "Mute", "checked": true}]},
        {"kind": "predefined", "predefined": "quit"}]})"));
    const json made = value("core.tray.new", {{"id", "main-tray"},
                                              {"icon", icon},
                                              {"menu", menu["rid"]},
                                              {"tooltip", "Two new messages"},
                                              {"title", "Kelvo tray"}});
    ASSERT_TRUE(made.contains("rid")) << made.dump();
    EXPECT_EQ(made["id"], "main-tray");
    const std::uint64_t tray = made["rid"];

    ASSERT_TRUE(eventually([&] { return !watcher->items().empty(); }, 10s))
        << m_shell->standard_error();
    const RegisteredItem item = watcher->items().front();
    EXPECT_EQ(property_when(item, "Title", "Kelvo tray"), "Kelvo tray");
    EXPECT_EQ(property_when(item, "Status", "Active"), "Active");
    // The indicator has no tooltip of its own: hosts show the icon's description.
    EXPECT_EQ(property_when(item, "IconAccessibleDesc", "Two new messages"), "Two new messages");
    const std::string icon_name = item_property(item, "IconName").value_or("");
    const std::string icon_dir = item_property(item, "IconThemePath").value_or("");
    ASSERT_FALSE(icon_name.empty());
    const std::string icon_file = icon_dir + "/" + icon_name + ".png";
    EXPECT_TRUE(std::filesystem::is_regular_file(icon_file)) << icon_file;
    EXPECT_EQ(std::filesystem::status(icon_dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // The file holds the page's pixels.
    EXPECT_EQ(run_command({"convert", icon_file, "-format", "%wx%h %[fx:int(255*r)]", "info:"}),
              "4x4 120");

    const std::string menu_path = item_property(item, "Menu").value_or("");
    ASSERT_FALSE(menu_path.empty());
    std::vector<std::string> labels;
    const std::vector<std::string> expected = {"Open the panel", "---", "More", "  Mute", "Quit"};
    EXPECT_TRUE(eventually(
        [&] {
            labels = menu_labels(item.bus_name, menu_path).value_or(std::vector<std::string>());
            return labels == expected;
        },
        10s))
        << json(labels).dump();

    // Changes show on the bus: title, tooltip, a new icon file, the menu's items.
    EXPECT_EQ(call("core.tray.set_title", {{"rid", tray}, {"title", "Renamed"}}), ok(nullptr));
    EXPECT_EQ(property_when(item, "Title", "Renamed"), "Renamed");
    EXPECT_EQ(call("core.tray.set_tooltip", {{"rid", tray}, {"tooltip", "Quiet"}}), ok(nullptr));
    EXPECT_EQ(property_when(item, "IconAccessibleDesc", "Quiet"), "Quiet");
    EXPECT_EQ(call("core.tray.set_icon", {{"rid", tray}, {"icon", icon}}), ok(nullptr));
    EXPECT_TRUE(eventually(
        [&] { return item_property(item, "IconName").value_or(icon_name) != icon_name; }, 10s));
    EXPECT_FALSE(std::filesystem::exists(icon_file)) << "the old icon file is removed";
    const std::uint64_t open =
        value("core.menu.get", {{"rid", menu["rid"]}, {"id", "open"}})["rid"];
    EXPECT_EQ(call("core.menu.set_text", {{"rid", open}, {"text", "Show"}}), ok(nullptr));
    EXPECT_EQ(call("core.menu.remove_at", {{"rid", menu["rid"]}, {"position", 3}})["ok"], true);
    const std::vector<std::string> changed = {"Show", "---", "More", "  Mute"};
    EXPECT_TRUE(eventually(
        [&] {
            labels = menu_labels(item.bus_name, menu_path).value_or(std::vector<std::string>());
            return labels == changed;
        },
        10s))
        << json(labels).dump();

    // A click on a menu item and a scroll over the icon, as a host sends them, reach the page.
    ASSERT_EQ(in_page(*m_shell, R"JS((async function () {
  window.trayEvents = [];
  var keep = function (e) { window.trayEvents.push(e.payload); };
  await window.__KELVO_SHELL__.event.listen("core://menu-activated", keep);
  await window.__KELVO_SHELL__.event.listen("core://tray-activated", keep);
  return 1;
})())JS"),
              json(1));
    EXPECT_TRUE(call_item(item, "org.kde.StatusNotifierItem", "", "Scroll", "(3, 'vertical')"));
    json events;
    EXPECT_TRUE(eventually(
        [&] {
            events = in_page(*m_shell, "window.trayEvents");
            return events.size() >= 1;
        },
        10s));
    EXPECT_EQ(events, json::parse(R"([{"id": "main-tray", "kind": "scroll", "delta": 3,
                                       "direction": "down"}])"));
    // A click in the host's copy of the menu: the check item toggles and tells the page.
    const auto mute = menu_item_id(item.bus_name, menu_path, "Mute");
    ASSERT_TRUE(mute);
    EXPECT_TRUE(call_item(item, "com.canonical.dbusmenu", menu_path, "Event",
                          "(" + std::to_string(*mute) + ", 'clicked', <0>, uint32 0)"));
    EXPECT_TRUE(eventually(
        [&] {
            events = in_page(*m_shell, "window.trayEvents");
            return events.size() >= 2;
        },
        10s));
    EXPECT_EQ(events.back(), json::parse(R"({"id": "mute", "checked": false})"));

    EXPECT_EQ(call("core.tray.get_by_id", {{"id", "main-tray"}}),
              ok({{"rid", tray}, {"id", "main-tray"}}));
    EXPECT_EQ(call("core.tray.get_by_id", {{"id", "other"}}), ok(nullptr));
    EXPECT_EQ(call("core.tray.rect", {{"rid", tray}}), ok(nullptr));
    EXPECT_EQ(call("core.tray.set_icon_as_template", {{"rid", tray}, {"as_template", true}}),
              ok(nullptr));
    EXPECT_EQ(
        call("core.tray.set_menu_on_left_click", {{"rid", tray}, {"menu_on_left_click", false}}),
        ok(nullptr));
    EXPECT_EQ(call("core.tray.new", {{"id", "main-tray"}}),
              error("tray: an icon with id `main-tray` exists"));

    // Hidden, the item is passive; shown again, active.
    EXPECT_EQ(call("core.tray.set_visible", {{"rid", tray}, {"visible", false}}), ok(nullptr));
    EXPECT_EQ(property_when(item, "Status", "Passive"), "Passive");
    EXPECT_EQ(call("core.tray.set_visible", {{"rid", tray}, {"visible", true}}), ok(nullptr));
    EXPECT_EQ(property_when(item, "Status", "Active"), "Active");

    // Removed, the item is gone from the bus, and so is its icon file.
    const std::string last_icon =
        icon_dir + "/" + item_property(item, "IconName").value_or("") + ".png";
    EXPECT_EQ(call("core.tray.remove_by_id", {{"id", "main-tray"}}), ok(nullptr));
    EXPECT_TRUE(eventually([&] { return !item_property(item, "Title").has_value(); }, 10s))
        << item_property(item, "Status").value_or("");
    EXPECT_FALSE(std::filesystem::exists(last_icon));
    EXPECT_EQ(call("core.tray.remove_by_id", {{"id", "main-tray"}}),
              error("tray: no icon with id `main-tray`"));
    EXPECT_EQ(call("core.tray.set_title", {{"rid", tray}, {"title", "x"}}),
              error("resource id " + std::to_string(tray) + " not found"));
    EXPECT_EQ(call("core.resources.close", {{"rid", tray}}),
              error("resource id " + std::to_string(tray) + " not found"));
}

TEST_F(TrayPages, WithoutAWatcherTheIconIsMadeAndNothingBreaks) {
    start_shell();
    const json made = value("core.tray.new", {{"tooltip", "t"}, {"visible", true}});
    ASSERT_TRUE(made.contains("rid")) << made.dump();
    EXPECT_TRUE(made["id"].get<std::string>().starts_with("tray-"));
    const std::uint64_t tray = made["rid"];
    for (const auto& [command, args, expected] : std::vector<std::tuple<std::string, json, json>>{
             {"core.tray.set_title", {{"rid", tray}, {"title", "T"}}, ok(nullptr)},
             {"core.tray.set_visible", {{"rid", tray}, {"visible", false}}, ok(nullptr)},
             {"core.tray.set_visible",
              {{"rid", tray}, {"visible", "no"}},
              error("invalid args `visible` for command `core.tray.set_visible`: expected a "
                    "boolean")},
             {"core.tray.set_menu",
              {{"rid", tray}, {"menu", 999}},
              error("resource id 999 not found")},
             {"core.tray.set_icon",
              {{"rid", tray}, {"icon", tray}},
              error("resource id " + std::to_string(tray) + " is not an image")},
             {"core.tray.set_temp_dir_path",
              {{"rid", tray}, {"path", "relative/dir"}},
              error("tray: the icon directory must be an absolute path, not `relative/dir`")},
             {"core.tray.set_temp_dir_path",
              {{"rid", tray}, {"path", std::string(std::getenv("HOME")) + "/icons"}},
              ok(nullptr)},
             {"core.tray.rect", {{"rid", tray}}, ok(nullptr)},
             {"core.menu.items",
              {{"rid", tray}},
              error("resource id " + std::to_string(tray) + " is not a menu item")},
         }) {
        SCOPED_TRACE(command + " " + args.dump());
        EXPECT_EQ(call(command, args), expected);
    }
    // A watcher that comes later finds an icon that is shown.
    EXPECT_EQ(call("core.tray.set_visible", {{"rid", tray}, {"visible", true}}), ok(nullptr));
    auto watcher = StatusNotifierWatcher::start();
    ASSERT_TRUE(watcher);
    EXPECT_EQ(call("core.app.version"), ok("1.0.0"));
    // The web view's going frees the icon; the program goes on.
    EXPECT_EQ(call("core.resources.close", {{"rid", tray}}), ok(nullptr));
    EXPECT_EQ(call("core.tray.get_by_id", {{"id", made["id"]}}), ok(nullptr));
    EXPECT_FALSE(m_shell->wait_exit(0ms).has_value());
}

}  // namespace
}  // namespace kelvo::e2e
