// Benchmarks of the real program: start-up to the main window's first paint, the round trip
// of a trivial page command, and the update download from the page to the file beside a bare
// web-view program (bench/bare_webview_sink) with the shell's peak memory. Run inside the test
// namespace:
//   tests/e2e/run-in-namespace.sh build/tests/e2e/e2e_bench [runs] [update]
// With "update" only the update download is measured.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/stream_page.h"
#include "tests/e2e/fake_platform.h"
#include "tests/e2e/shell_process.h"

using namespace kelvo::e2e;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds from starting the program to the first animation frame of the panel page.
void startup(int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        FakePlatform platform;
        if (!platform.start()) {
            std::fprintf(stderr, "the fake platform cannot listen\n");
            std::exit(1);
        }
        auto begin = Clock::now();
        auto shell = ShellProcess::launch({});
        auto report = platform.wait_report(std::chrono::seconds(60));
        if (!report) {
            std::fprintf(stderr, "no first paint\n");
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
    }
    std::printf("start-up to first paint: median %.0f ms over %d runs (min %.0f, max %.0f)\n",
                median(times), runs, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
}

// Sequential round trips, timed in the page. The page's clock is coarse (about 1 ms), so calls
// are timed in batches of 20 and each batch gives its mean; the median and 99th percentile are
// of those batch means, the overall mean of the whole run.
void round_trip(const char* command, int calls) {
    FakePlatform platform;
    if (!platform.start()) {
        std::exit(1);
    }
    platform.set_scenario(std::string(R"JS(
(async function () {
  var times = [], batch = 20, start = performance.now();
  for (var i = 0; i < )JS") +
                          std::to_string(calls) + R"JS( / batch; i++) {
    var t = performance.now();
    for (var k = 0; k < batch; k++) {
      try { await window.__KELVO_SHELL__.core.invoke(")JS" +
                          command + R"JS(", {}); } catch (e) {}
    }
    times.push((performance.now() - t) / batch);
  }
  var mean = (performance.now() - start) / (times.length * batch);
  times.sort(function (a, b) { return a - b; });
  report({ mean: mean, median: times[times.length >> 1], p99: times[Math.floor(times.length * 0.99)] });
})();
)JS");
    auto shell = ShellProcess::launch({});
    auto report = platform.wait_report(std::chrono::seconds(120));
    if (!report) {
        std::fprintf(stderr, "no round-trip report\n");
        std::exit(1);
    }
    std::printf("round trip of %s: mean %.3f ms, median %.3f ms, p99 %.3f ms over %d calls\n",
                command, (*report)["mean"].get<double>(), (*report)["median"].get<double>(),
                (*report)["p99"].get<double>(), calls);
}

// A scratch directory for the installer files, removed when dropped.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
};

// The peak resident set of a live process, in KiB (VmHWM).
long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

struct StreamRun {
    double mbps = 0;
    long peak_rss_kib = 0;
    double ping_median_ms = 0;  // with pings: a trivial command's round trip meanwhile
    double ping_max_ms = 0;
};

enum class Pings : bool { No, Yes };

// The real program: the panel page begins a download and sends `chunks` chunks of 1 MiB through
// kelvo_update_chunk, listening to the progress events as the panel does.
// With Pings::Yes the page also calls a trivial command over and over while the chunks stream,
// which shows whether the event loop stays responsive.
StreamRun shell_stream(int chunks, Pings pings = Pings::No) {
    FakePlatform platform;
    if (!platform.start()) {
        std::exit(1);
    }
    ScratchDir scratch;
    platform.set_scenario(kelvo::bench::stream_page_script() + R"JS(
(async function () {
  var shell = window.__KELVO_SHELL__, chunks = )JS" +
                          std::to_string(chunks) + R"JS(;
  await shell.event.listen("kelvo://update-progress", function () {});
  await shell.core.invoke("kelvo_update_begin", { filename: "Bench.deb", total: chunks * 1048576 });
  var done = false, pings = [];
  var pinging = (async function () {
    while ()JS" + std::string(pings == Pings::Yes ? "true" : "false") +
                          R"JS( && !done) {
      var t = performance.now();
      await shell.core.invoke("core.app.version", {});
      pings.push(performance.now() - t);
      await new Promise(function (r) { setTimeout(r, 2); });
    }
  })();
  var result = await streamChunks(function (t) {
    return shell.core.invoke("kelvo_update_chunk", { data: t });
  }, chunks);
  done = true;
  await pinging;
  pings.sort(function (a, b) { return a - b; });
  result.pingMedian = pings.length ? pings[pings.length >> 1] : 0;
  result.pingMax = pings.length ? pings[pings.length - 1] : 0;
  return result;
})().then(report, function (e) { report({ error: String(e) }); });
)JS");
    auto shell = ShellProcess::launch({.set_env = {{"TMPDIR", scratch.path.string()}}});
    auto report = platform.wait_report(std::chrono::seconds(300));
    if (!report || !report->contains("mbps")) {
        std::fprintf(stderr, "no stream report: %s\n%s\n", report ? report->dump().c_str() : "",
                     shell.standard_error().c_str());
        std::exit(1);
    }
    StreamRun run{(*report)["mbps"].get<double>(), peak_rss_kib(shell.pid()),
                  (*report)["pingMedian"].get<double>(), (*report)["pingMax"].get<double>()};
    const auto file = scratch.path / "kelvo-update" / "Bench.deb";
    if (std::filesystem::file_size(file) != static_cast<std::uintmax_t>(chunks) << 20) {
        std::fprintf(stderr, "the installer file has the wrong size\n");
        std::exit(1);
    }
    shell.terminate();
    return run;
}

// The bare web-view program with the same page script and chunks.
double bare_stream(const std::string& program, int chunks) {
    ScratchDir scratch;
    const std::string command = "'" + program + "' " + std::to_string(chunks) + " '" +
                                (scratch.path / "sink").string() + "'";
    FILE* out = ::popen(command.c_str(), "r");
    char line[512] = {};
    bool got = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
    int status = out != nullptr ? ::pclose(out) : -1;
    auto result = nlohmann::json::parse(line, nullptr, false);
    if (!got || status != 0 || !result.contains("mbps")) {
        std::fprintf(stderr, "the bare program failed: %s\n", line);
        std::exit(1);
    }
    return result["mbps"].get<double>();
}

void update_download(int runs) {
    const char* bare_env = std::getenv("KELVO_BARE_SINK");
    const std::string bare =
        bare_env != nullptr
            ? bare_env
            : (std::filesystem::path(std::getenv("KELVO_EXE")).parent_path().parent_path() /
               "bench" / "bare_webview_sink")
                  .string();
    // Turn about: the real program, then the bare one, so that both see the same machine.
    std::vector<double> ours, theirs;
    long rss64 = 0;
    for (int i = 0; i < runs; ++i) {
        auto run = shell_stream(64);
        ours.push_back(run.mbps);
        rss64 = std::max(rss64, run.peak_rss_kib);
        theirs.push_back(bare_stream(bare, 64));
    }
    const double shell_mbps = median(ours);
    const double bare_mbps = median(theirs);
    std::printf(
        "update download page -> file, 64 x 1 MiB: shell median %.0f MB/s, bare web view "
        "median %.0f MB/s, ratio %.2f (%d runs each)\n",
        shell_mbps, bare_mbps, shell_mbps / bare_mbps, runs);
    auto big = shell_stream(512);
    std::printf("update download 512 x 1 MiB: shell %.0f MB/s\n", big.mbps);
    auto busy = shell_stream(64, Pings::Yes);
    std::printf(
        "while 64 MiB stream (%.0f MB/s): a trivial command's round trip median %.2f ms, "
        "max %.2f ms\n",
        busy.mbps, busy.ping_median_ms, busy.ping_max_ms);
    std::printf(
        "shell peak RSS: 64 MiB installer %.1f MiB, 512 MiB installer %.1f MiB "
        "(difference %.1f MiB)\n",
        rss64 / 1024.0, big.peak_rss_kib / 1024.0, (big.peak_rss_kib - rss64) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const bool update_only = argc > 2 && std::strcmp(argv[2], "update") == 0;
    ::setenv("LANGUAGE", "en_US", 1);
    if (!update_only) {
        startup(runs);
        round_trip("core.app.version", 2000);
        round_trip("kelvo_app_ready", 2000);
        round_trip("tts_available", 2000);
    }
    update_download(std::min(runs, 5));
    return 0;
}
