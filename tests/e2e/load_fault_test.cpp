// The program under a full disk and under a flood of calls: clear errors, nothing counted that
// was not stored, every call answered, and the event loop never held up for long.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// `chunk(size)` gives `size` bytes of a counting pattern as base64.
constexpr const char* kScenario = R"JS(
window.chunk = function (size) {
  var text = "";
  for (var i = 0; i < size; i++) { text += String.fromCharCode(i & 0xff); }
  return btoa(text);
};
control("main");
)JS";

TEST_F(E2E, FullDiskDuringAnUpdateChunk) {
    // A temporary directory of 1 MiB, in this test's own mount namespace.
    const fs::path tmp = m_bin / "small-tmp";
    fs::create_directories(tmp);
    run_command({"mount", "-t", "tmpfs", "-o", "size=1m,mode=1777", "tmpfs", tmp.string()});
    struct Unmount {
        fs::path path;
        ~Unmount() { run_command({"umount", "-l", path.string()}); }
    } unmount{tmp};
    ASSERT_NE(run_command({"sh", "-c", "grep -c ' " + tmp.string() + " tmpfs' /proc/mounts"}),
              "0\n");
    m_platform.set_scenario(kScenario);
    auto shell = launch({.set_env = {{"TMPDIR", tmp.string()}}});
    ASSERT_EQ(in_page(shell, "1"), json(1)) << shell.standard_error();
    const fs::path file = tmp / "kelvo-update" / "setup.deb";

    ASSERT_EQ(in_page(shell,
                      "window.piece = chunk(300 * 1024); "
                      "invoke('kelvo_update_begin', {filename: 'setup.deb', total: 0})"),
              ok(file.string()));
    // 300 KiB pieces: three fit, the fourth does not.
    std::vector<json> answers;
    for (int i = 0; i < 4; ++i) {
        answers.push_back(in_page(shell, "invoke('kelvo_update_chunk', {data: piece})"));
    }
    EXPECT_EQ(answers[0], ok(300 * 1024));
    EXPECT_EQ(answers[1], ok(600 * 1024));
    EXPECT_EQ(answers[2], ok(900 * 1024));
    ASSERT_EQ(answers[3].value("ok", true), false) << answers[3];
    const std::string error = answers[3]["error"];
    std::printf("a chunk on a full disk answers: %s\n", error.c_str());
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    // Nothing of the piece that did not fit stays: the file holds what was counted.
    EXPECT_EQ(fs::file_size(file), 900u * 1024);
    // A piece that fits continues from there, and the counting is unchanged by the failure.
    EXPECT_EQ(in_page(shell, "invoke('kelvo_update_chunk', {data: chunk(4)})"), ok(900 * 1024 + 4));
    EXPECT_EQ(fs::file_size(file), 900u * 1024 + 4);
    // A new begin starts again from nothing and works.
    EXPECT_EQ(in_page(shell, "invoke('kelvo_update_begin', {filename: 'setup.deb', total: 8})"),
              ok(file.string()));
    EXPECT_EQ(in_page(shell, "invoke('kelvo_update_chunk', {data: chunk(8)})"), ok(8));
    EXPECT_EQ(fs::file_size(file), 8u);
    EXPECT_FALSE(shell.wait_exit(0ms));
}

TEST_F(E2E, FloodOfCallsAndAHugeArgument) {
    m_platform.set_scenario(kScenario);
    auto shell = launch();
    ASSERT_EQ(in_page(shell, "1"), json(1)) << shell.standard_error();
    // The idle level, after the first page has settled.
    std::this_thread::sleep_for(3s);
    const long idle = resident_kib(shell.pid());

    // Ten thousand calls at once, one in five of each kind: valid, an unknown command, a
    // malformed argument, arguments that are no object, and a bad binary payload. A timer keeps
    // the page's time meanwhile.
    const json flood = in_page(shell, R"JS((async function () {
  var gap = 0, last = performance.now(), ticks = 0;
  var timer = setInterval(function () {
    var now = performance.now(); gap = Math.max(gap, now - last); last = now; ticks++;
  }, 10);
  var settled = new Array(10000).fill(0), calls = [];
  for (var i = 0; i < 10000; i++) {
    var p;
    switch (i % 5) {
      case 0: p = invoke("core.app.version"); break;
      case 1: p = invoke("no_such_command_" + i); break;
      case 2: p = invoke("kelvo_window_ctl", { op: 42 }); break;
      case 3: p = invoke("kelvo_window_ctl", "not an object"); break;
      case 4: p = invoke("kelvo_update_chunk", { data: "!!" + i }); break;
    }
    calls.push(p.then((function (k) { return function (r) { settled[k]++; return r.ok; }; })(i)));
  }
  var results = await Promise.all(calls);
  // A while later, still nothing settled twice.
  await new Promise(function (r) { setTimeout(r, 500); });
  clearInterval(timer);
  return { ok: results.filter(function (x) { return x; }).length,
           once: settled.every(function (n) { return n === 1; }), gap: Math.round(gap),
           ticks: ticks };
})())JS",
                               "main");
    std::printf("10,000 calls: %s\n", flood.dump().c_str());
    ASSERT_TRUE(flood.is_object()) << flood << shell.standard_error();
    EXPECT_EQ(flood["ok"], 2000);
    EXPECT_EQ(flood["once"], true);
    EXPECT_LT(flood["gap"].get<int>(), 3000);

    // A 100 MiB argument is answered, and the program is as responsive after it.
    const json huge = in_page(shell, R"JS((async function () {
  var data = "A".repeat(100 * 1024 * 1024);
  var started = performance.now();
  var r = await invoke("kelvo_update_chunk", { data: data });
  data = null;
  var t = performance.now();
  var v = await invoke("core.app.version");
  return { huge: r, took: Math.round(t - started), next: v, after: Math.round(performance.now() - t) };
})())JS");
    std::printf("a 100 MiB argument: %s\n", huge.dump().c_str());
    ASSERT_TRUE(huge.is_object()) << huge << shell.standard_error();
    EXPECT_EQ(huge["huge"]["ok"], false);
    EXPECT_EQ(huge["next"]["ok"], true) << huge;

    EXPECT_FALSE(shell.wait_exit(0ms));
    if (!kMemoryLevelsHold) {
        return;
    }
    // Memory comes back near the idle level.
    const long peak = resident_kib(shell.pid());
    long now = peak;
    eventually(
        [&] {
            now = resident_kib(shell.pid());
            return now < idle + 64 * 1024;
        },
        20s);
    std::printf("shell resident memory: idle %ld KiB, after the flood %ld KiB, settled %ld KiB\n",
                idle, peak, now);
    EXPECT_LT(now, idle + 64 * 1024);
}

}  // namespace
}  // namespace kelvo::e2e
