#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/e2e_fixture.h"

namespace kelvo::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// In the page: `makeChunk(seed, size)` gives the next `size` bytes of a xorshift stream as
// base64 and the next seed; `stream(name, total, chunks, size)` begins a download, sends the
// chunks one after another and waits for their progress events.
constexpr const char* kStreamHelpers = R"JS(
window.makeChunk = function (seed, size) {
  var bytes = new Uint8Array(size);
  var words = new Uint32Array(bytes.buffer, 0, size >> 2);
  var x = seed;
  for (var i = 0; i < words.length; i++) {
    x = (x ^ (x << 13)) >>> 0; x = (x ^ (x >>> 17)) >>> 0; x = (x ^ (x << 5)) >>> 0;
    words[i] = x;
  }
  var text = "";
  for (var k = 0; k < size; k += 0x8000) {
    text += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
  }
  return { data: btoa(text), seed: x };
};
window.stream = async function (name, total, chunks, size) {
  var events = [];
  var unlisten = await window.__KELVO_SHELL__.event.listen("kelvo://update-progress",
      function (e) { events.push(JSON.stringify(e.payload)); });
  var begin = await invoke("kelvo_update_begin", { filename: name, total: total });
  var answers = [], seed = 2463534242;
  for (var c = 0; c < chunks; c++) {
    var chunk = makeChunk(seed, size);
    seed = chunk.seed;
    var r = await invoke("kelvo_update_chunk", { data: chunk.data });
    answers.push(r.ok ? r.value : r.error);
  }
  var until = Date.now() + 20000;
  while (events.length < chunks && Date.now() < until) {
    await new Promise(function (r) { setTimeout(r, 20); });
  }
  await unlisten();
  return { begin: begin, answers: answers, events: events };
};
control("main");
)JS";

// The same stream of bytes as makeChunk, on this side.
std::string expected_bytes(size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::memcpy(bytes.data() + i, &x, 4);
    }
    return bytes;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class Update : public E2E {
protected:
    void start() {
        m_tmp = m_bin / "tmp";
        fs::create_directories(m_tmp);
        m_dir = m_tmp / "kelvo-update";
        m_log = m_bin / "installer.log";
        m_platform.set_scenario(kStreamHelpers);
        m_shell.emplace(
            launch({.set_env = {{"TMPDIR", m_tmp.string()}}, .path_prefix = bin_dir()}));
        ASSERT_EQ(in_page(*m_shell, "1"), json(1)) << m_shell->standard_error();
    }
    json page(const std::string& script, std::chrono::seconds timeout = 20s) {
        m_platform.push_command(script);
        auto report = report_from(*m_shell, timeout);
        return report ? *report : json("no answer from the page");
    }
    // The log lines of the fake installers: the time they ran (ns) and their arguments.
    std::vector<std::pair<long long, std::string>> installer_runs() {
        std::vector<std::pair<long long, std::string>> runs;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            auto space = line.find(' ');
            runs.emplace_back(std::stoll(line.substr(0, space)),
                              space == std::string::npos ? "" : line.substr(space + 1));
        }
        return runs;
    }
    std::string recorder() const { return "echo \"$(date +%s%N) $*\" >> '" + m_log.string() + "'"; }

    fs::path m_tmp, m_dir, m_log;
    std::optional<ShellProcess> m_shell;
};

TEST_F(Update, StreamsA64MiBInstallerWithProgressAndStartsIt) {
    fake_program("xdg-open", "echo \"$(date +%s%N) $*\" >> '" + bin_dir() + "/installer.log'");
    start();
    constexpr size_t kChunk = 1 << 20;
    constexpr size_t kChunks = 64;
    constexpr size_t kTotal = kChunk * kChunks;
    auto result = page("stream('../downloads/Kelvo Setup.deb', " + std::to_string(kTotal) + ", " +
                           std::to_string(kChunks) + ", " + std::to_string(kChunk) + ")",
                       170s);
    const std::string path = (m_dir / "KelvoSetup.deb").string();
    ASSERT_EQ(result["begin"], (json{{"ok", true}, {"value", path}})) << result.dump();
    ASSERT_EQ(result["answers"].size(), kChunks);
    ASSERT_EQ(result["events"].size(), kChunks);
    for (size_t i = 0; i < kChunks; ++i) {
        SCOPED_TRACE(i);
        const auto received = (i + 1) * kChunk;
        EXPECT_EQ(result["answers"][i], json(received));
        const auto percent = static_cast<int>(std::lround(100.0 * double(i + 1) / kChunks));
        EXPECT_EQ(result["events"][i], "{\"received\":" + std::to_string(received) +
                                           ",\"total\":" + std::to_string(kTotal) +
                                           ",\"percent\":" + std::to_string(percent) + "}");
    }
    const std::string written = read_file(path);
    ASSERT_EQ(written.size(), kTotal);
    EXPECT_TRUE(written == expected_bytes(kTotal)) << "the file differs from the bytes sent";
    struct stat st {};
    ASSERT_EQ(::lstat(m_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const long long asked = now_ns();
    EXPECT_EQ(page("invoke('kelvo_update_install')"), (json{{"ok", true}, {"value", path}}));
    auto code = m_shell->wait_exit(20s);
    const long long exited = now_ns();
    ASSERT_EQ(code, 0) << m_shell->standard_error();
    auto runs = installer_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].second, path);
    // The program ends about 900 ms after the installer starts: never sooner than 900 ms after
    // the page asked, and well within 10 s of the installer's start on a busy machine too.
    const long long delay_ms = (exited - runs[0].first) / 1'000'000;
    std::printf("the program ended %lld ms after the installer started\n", delay_ms);
    EXPECT_GE((exited - asked) / 1'000'000, 900);
    EXPECT_LE(delay_ms, 10'000);
}

TEST_F(Update, AnAppImageIsMadeExecutableAndRunsItself) {
    start();
    // The installer is a real script that records that it ran.
    const std::string script = "#!/bin/sh\n" + recorder() + "\n";
    json bytes = script;
    auto result = page("(async function () { var s = " + bytes.dump() + R"JS(;
  var b = await invoke('kelvo_update_begin', { filename: 'Kelvo.AppImage', total: s.length });
  var c = await invoke('kelvo_update_chunk', { data: btoa(s) });
  var i = await invoke('kelvo_update_install', {});
  return [b, c, i]; })())JS");
    const std::string path = (m_dir / "Kelvo.AppImage").string();
    EXPECT_EQ(result, (json{{{"ok", true}, {"value", path}},
                            {{"ok", true}, {"value", script.size()}},
                            {{"ok", true}, {"value", path}}}));
    EXPECT_EQ(m_shell->wait_exit(20s), 0) << m_shell->standard_error();
    ASSERT_TRUE(eventually([&] { return installer_runs().size() == 1; }, 10s));
    EXPECT_EQ(installer_runs()[0].second, "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Update, AnExeCannotStartHereAndTheProgramGoesOn) {
    start();
    // An empty chunk appends nothing but still reports progress.
    auto result = page(R"JS((async function () {
  var events = [];
  await window.__KELVO_SHELL__.event.listen("kelvo://update-progress",
      function (e) { events.push(JSON.stringify(e.payload)); });
  await invoke('kelvo_update_begin', { filename: 'Setup.exe' });
  var counts = [await invoke('kelvo_update_chunk', { data: 'TVqQAAM=' }),
                await invoke('kelvo_update_chunk', { data: '' })];
  var installs = [await invoke('kelvo_update_install'), await invoke('kelvo_update_install')];
  await new Promise(function (r) { setTimeout(r, 300); });
  return { counts: counts, events: events, installs: installs }; })())JS");
    const json failed = {{"ok", false},
                         {"error",
                          "Failed to start installer: No such file or directory (os "
                          "error 2)"}};
    EXPECT_EQ(result["installs"], json::array({failed, failed})) << result.dump();
    const json five = {{"ok", true}, {"value", 5}};
    EXPECT_EQ(result["counts"], json::array({five, five}));
    const std::string event = R"({"received":5,"total":0,"percent":-1})";
    EXPECT_EQ(result["events"], json::array({event, event}));
    EXPECT_FALSE(m_shell->wait_exit(1500ms)) << "a failed install ended the program";
    EXPECT_EQ(in_page(*m_shell, "2"), json(2));
}

TEST_F(Update, APlantedLinkIsNotFollowedAndALinkedDirectoryIsRefused) {
    start();
    const fs::path victim = m_bin / "victim";
    std::ofstream(victim) << "keep";
    fs::create_directory(m_dir);
    fs::permissions(m_dir, fs::perms::owner_all);
    fs::create_symlink(victim, m_dir / "Setup.deb");
    EXPECT_EQ(page("invoke('kelvo_update_begin', { filename: 'Setup.deb' })"),
              (json{{"ok", false}, {"error", "Too many levels of symbolic links (os error 40)"}}));
    EXPECT_EQ(read_file(victim), "keep");

    fs::remove_all(m_dir);
    const fs::path elsewhere = m_bin / "elsewhere";
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, m_dir);
    EXPECT_EQ(page("invoke('kelvo_update_begin', { filename: 'Setup.deb' })"),
              (json{{"ok", false}, {"error", "the directory is a symbolic link"}}));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(page("invoke('kelvo_update_chunk', { data: 'QUJD' })"),
              (json{{"ok", false}, {"error", "no download in progress"}}));
}

}  // namespace
}  // namespace kelvo::e2e
