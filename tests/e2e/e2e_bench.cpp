// Benchmarks of the real program: start-up to the main window's first paint, and the round trip
// of a trivial page command. Run inside the test namespace:
//   tests/e2e/run-in-namespace.sh build/tests/e2e/e2e_bench [runs]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    ::setenv("LANGUAGE", "en_US", 1);
    startup(runs);
    round_trip("core.app.version", 2000);
    round_trip("kelvo_app_ready", 2000);
    round_trip("tts_available", 2000);
    return 0;
}
