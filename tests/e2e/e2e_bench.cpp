// The real program side by side with the bare web-view program (bench/bare_webview), in the same
// namespace, against the same fake platform page (bench/scenario_page.h), in the same run. The
// two programs take turns, run after run; every figure is the median of the runs with their
// range, beside the bare program's, and the ratio of the two. Run inside the test namespace:
//   tests/e2e/run-in-namespace.sh build/tests/e2e/e2e_bench [runs]
// KELVO_EXE names the program, KELVO_BARE_WEBVIEW the bare one (default: beside the program's
// build, bench/bare_webview).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/scenario_page.h"
#include "kelvo/build_config.h"
#include "tests/e2e/fake_platform.h"
#include "tests/e2e/shell_process.h"

using namespace kelvo::e2e;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// A failure anywhere ends the whole benchmark with status 1. The table is printed only after the
// last run, so no figures come out of a run that broke off.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark failed: %s\n", what.c_str());
    std::exit(1);
}

// A scratch directory, removed when dropped.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        // mkdtemp replaces the X's in the buffer it is given with a unique suffix, so the pattern
        // has to be a writable string, and it holds the real name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("mkdtemp");
        }
        path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
};

// Reads one number out of /proc/PID/status. Pass the field with its colon, so that a longer name
// with the same beginning cannot match. atol skips the blanks after it and stops before the unit:
// "VmRSS:   51200 kB" gives 51200. A process that is gone, or a field that is absent, gives 0.
long status_kib(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return 0;
}

// The proportional set size of a process and all its descendants (the web processes), in KiB:
// shared pages are counted once over the whole tree.
long tree_pss_kib(pid_t pid) {
    long total = 0;
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
        // The colon matters here: smaps_rollup also has lines such as "Pss_Anon:", which are parts
        // of this total and would be counted twice.
        if (line.starts_with("Pss:")) {
            total += std::atol(line.c_str() + 4);
        }
    }
    for (pid_t child : child_processes(pid)) {
        total += tree_pss_kib(child);
    }
    return total;
}

void settle(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One program under test, started against a fresh fake platform.
class Session {
public:
    // Launches one program and returns once its page has sent the first report, which is taken as
    // the first paint. That report is used up here, so the next one belongs to the first run().
    Session(bool bare, const std::map<std::string, std::string>& env = {}) {
        if (!m_platform.start()) {
            fail("the fake platform cannot listen");
        }
        // The page script must be in place before the launch, since the program loads its page
        // straight away.
        m_platform.set_scenario(kelvo::bench::scenario_page_script());
        LaunchOptions options{.set_env = env};
        // Set after the caller's environment is copied in, so it wins over a LANGUAGE given there.
        options.set_env["LANGUAGE"] = "en_US";
        if (bare) {
            options.program = bare_program();
            // The bare program is told which address to open; the shell is started without
            // arguments.
            options.args = {std::string(kelvo::build::kPanelStartUrl)};
        }
        // The clock starts before the launch, so the figure includes creating the process as well
        // as loading and painting the page.
        auto begin = Clock::now();
        m_process.emplace(ShellProcess::launch(options));
        auto painted = m_platform.wait_report(std::chrono::seconds(60));
        if (!painted) {
            fail(std::string(bare ? "bare" : "shell") + ": no first paint\n" +
                 m_process->standard_error());
        }
        m_startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    }

    static std::string bare_program() {
        if (const char* named = std::getenv("KELVO_BARE_WEBVIEW")) {
            return named;
        }
        // Two levels up from the program's file, then into bench: build/shell/app leads to
        // build/bench/bare_webview.
        return (std::filesystem::path(std::getenv("KELVO_EXE")).parent_path().parent_path() /
                "bench" / "bare_webview")
            .string();
    }

    // Runs `script` in the main page and answers what it settles with.
    json run(const std::string& script, int timeout_s = 120) {
        // One command is answered by one report, and reports carry no tag that is checked here, so
        // calls must follow one another and a script must not report by itself.
        m_platform.push_command(script);
        auto report = m_platform.wait_report(std::chrono::seconds(timeout_s));
        if (!report) {
            fail("no answer to " + script + "\n" + m_process->standard_error());
        }
        // A script that threw or whose promise was rejected still reports, as an object with one
        // of these keys. Without this check the error would be read as a measurement.
        if (report->is_object() && (report->contains("rejected") || report->contains("thrown"))) {
            fail(script + ": " + report->dump());
        }
        return *report;
    }

    double startup_ms() const { return m_startup_ms; }
    pid_t pid() const { return m_process->pid(); }

private:
    // Declared before the process, because members are destroyed in reverse order: the platform
    // must outlive the program that talks to it.
    FakePlatform m_platform;
    std::optional<ShellProcess> m_process;
    double m_startup_ms = 0;
};

// Takes a copy, so sorting leaves the caller's values in run order. With an even count it answers
// the upper of the two middle values: of 1, 2, 3 and 4 it gives 3. No values give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One figure: the values of each run for both programs.
struct Figure {
    std::string name;
    std::string unit;
    std::vector<double> shell, bare;
    // The bar: the shell's median divided by the bare one's at most (or, with higher_is_better,
    // at least) `bar`; 0 for none.
    double bar = 0;
    bool higher_is_better = false;
    double most_above = 0;  // or: the shell's median at most this much above the bare one's
    std::string bar_text() const {
        // An absolute allowance goes before a ratio, and `bar` is then not looked at. With
        // most_above 10, a shell median of 58 MiB against 50 gives "bar <=bare+10 holds (+8.0)".
        if (most_above != 0) {
            const double above = median(shell) - median(bare);
            char text[64];
            std::snprintf(text, sizeof text, "  bar <=bare+%.0f %s (+%.1f)", most_above,
                          above <= most_above ? "holds" : "MISSED", above);
            return text;
        }
        if (bar == 0) {
            return "";
        }
        // For times, 10.5 ms against 10 is 1.05x and holds a bar of 1.10. For throughput the
        // comparison turns round: 200 MB/s against 400 is 0.50x and just holds a bar of 0.5.
        const double ratio = median(shell) / median(bare);
        const bool holds = higher_is_better ? ratio >= bar : ratio <= bar;
        char text[64];
        std::snprintf(text, sizeof text, "  bar %s%.2fx %s", higher_is_better ? ">=" : "<=", bar,
                      holds ? "holds" : "MISSED");
        return text;
    }
};

// The rows of the final table, in the order in which each name was first added.
std::vector<Figure> figures;

// Finds a figure by name alone, or creates it. Unit and bar count only on the call that creates
// it; later calls cannot change them. The reference is good until another new name is added, since
// the vector may then move its elements, so use it at once and do not keep it.
Figure& figure(const std::string& name, const std::string& unit, double bar = 0,
               bool higher_is_better = false) {
    for (auto& f : figures) {
        if (f.name == name) {
            return f;
        }
    }
    figures.push_back({name, unit, {}, {}, bar, higher_is_better, 0});
    return figures.back();
}

// Files one value under the program it came from. Both programs must use exactly the same name, or
// their values end up in separate rows with nothing to compare.
void add(bool bare, const std::string& name, const std::string& unit, double value, double bar = 0,
         bool higher_is_better = false) {
    Figure& f = figure(name, unit, bar, higher_is_better);
    (bare ? f.bare : f.shell).push_back(value);
}

std::string spread(const std::vector<double>& v) {
    // min_element and max_element return the end iterator for an empty list, which must not be
    // dereferenced.
    if (v.empty()) {
        return "-";
    }
    char text[96];
    std::snprintf(text, sizeof text, "%.3f [%.3f..%.3f]", median(v),
                  *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
    return text;
}

void print_figures(int runs) {
    std::printf("\n%-44s %-28s %-28s %s  (median [min..max] of %d runs)\n", "figure", "shell",
                "bare web view", "ratio", runs);
    for (const auto& f : figures) {
        std::printf("%-44s %-28s %-28s %5.2fx%s\n", (f.name + " (" + f.unit + ")").c_str(),
                    spread(f.shell).c_str(), spread(f.bare).c_str(),
                    median(f.shell) / median(f.bare), f.bar_text().c_str());
    }
    std::fflush(stdout);
}

const char* kSizes[][2] = {
    {"1024", "1 KiB"}, {"65536", "64 KiB"}, {"1048576", "1 MiB"}, {"16777216", "16 MiB"}};
// Matches kSizes index by index, and the loop in session_run counts to four, so the three change
// together. Fewer calls go with larger payloads: 400 of 1 KiB, but 3 of 16 MiB.
const int kPayloadCalls[] = {400, 100, 20, 3};

// Everything but the update download, in one program's session.
void session_run(bool bare, bool many_windows) {
    Session s(bare);
    add(bare, "cold start to first paint", "ms", s.startup_ms(), 1.10);
    // Lets start-up work die down. The idle figures have to come before any script runs, because
    // later load raises the memory in use.
    settle(1500);
    add(bare, "RSS at idle, own process", "MiB", status_kib(s.pid(), "VmRSS:") / 1024.0);
    // add() has no parameter for an absolute allowance, so it is set on the row just created.
    // Repeating it in each run changes nothing.
    figure("RSS at idle, own process", "MiB").most_above = 10;
    // For finding where the memory goes: the idle process's mappings, kept when asked for.
    if (const char* keep = std::getenv("KELVO_BENCH_SMAPS")) {
        std::ifstream from("/proc/" + std::to_string(s.pid()) + "/smaps");
        // The variable names a directory that must already exist, as opening a file does not
        // create one. Each run overwrites the file, so the last run's mappings remain.
        std::ofstream(std::string(keep) + (bare ? "/bare.smaps" : "/shell.smaps")) << from.rdbuf();
    }
    add(bare, "PSS at idle, with web processes", "MiB", tree_pss_kib(s.pid()) / 1024.0);

    for (const char* command : {"kelvo_app_ready", "core.app.version"}) {
        auto r = s.run(std::string("bench.roundTrip('") + command + "', 60, 100)");
        add(bare, std::string("round trip ") + command + " median", "ms", r["median"].get<double>(),
            1.10);
        add(bare, std::string("round trip ") + command + " p99", "ms", r["p99"].get<double>(), 1.5);
    }
    for (int i = 0; i < 4; ++i) {
        for (const char* kind : {"text", "bytes"}) {
            // Builds, for example, bench.payload(1048576, 'bytes', 20).
            auto r = s.run(std::string("bench.payload(") + kSizes[i][0] + ", '" + kind + "', " +
                           std::to_string(kPayloadCalls[i]) + ")");
            add(bare, std::string("argument ") + kSizes[i][1] + " " + kind, "ms", r.get<double>());
        }
    }
    auto c = s.run("bench.concurrent(1000, 7)");
    // A lost or doubled answer is an error, not a slow result, so it stops the benchmark.
    if (!c["once"].get<bool>()) {
        fail("a concurrent call was not answered exactly once");
    }
    add(bare, "1000 concurrent calls, all answered once", "ms", c["ms"].get<double>(), 1.25);

    // The baseline is taken after the payloads and concurrent calls, so memory they left behind is
    // not charged to the windows. Growth from 60000 to 100960 KiB over 20 windows gives 40960 /
    // 1024 / 20 = 2.0 MiB each.
    const long own_before = status_kib(s.pid(), "VmRSS:");
    const long tree_before = tree_pss_kib(s.pid());
    s.run("bench.listeners(1)");
    add(bare, "event to 1 window, per delivery", "ms",
        s.run("bench.events(1, 50)")["mean"].get<double>());
    s.run("bench.listeners(10)");
    add(bare, "event to 10 windows, per delivery", "ms",
        s.run("bench.events(10, 30)")["mean"].get<double>());
    s.run("bench.listeners(20)");
    settle(1500);
    add(bare, "RSS growth per window (20), own process", "MiB",
        (status_kib(s.pid(), "VmRSS:") - own_before) / 1024.0 / 20);
    add(bare, "PSS growth per window (20), with web proc.", "MiB",
        (tree_pss_kib(s.pid()) - tree_before) / 1024.0 / 20);
    // Comes after the growth figures, which 100 windows would distort. The caller asks for it in
    // the first run only, so this figure has one value per program.
    if (many_windows) {
        s.run("bench.listeners(100)", 300);
        add(bare, "event to 100 windows, per delivery", "ms",
            s.run("bench.events(100, 10)")["mean"].get<double>());
    }
}

// The update download from the page to the file: `chunks` chunks of 1 MiB.
void stream_run(bool bare, int chunks) {
    // Declared before the session so that it is removed after it: the directory must stay while
    // the program may still write there. TMPDIR is what leads the program's download into it.
    ScratchDir scratch;
    Session s(bare, {{"TMPDIR", scratch.path.string()}});
    auto r = s.run("bench.stream(" + std::to_string(chunks) + ")", 300);
    const auto file = scratch.path / "kelvo-update" / "Bench.deb";
    std::error_code error;
    // 64 chunks must give 64 << 20 = 67108864 bytes. If the file is missing, this overload returns
    // the largest uintmax_t instead of throwing, so that case fails here too.
    if (std::filesystem::file_size(file, error) != static_cast<std::uintmax_t>(chunks) << 20) {
        fail("the installer file has the wrong size");
    }
    const std::string size = std::to_string(chunks) + " MiB";
    // Only the download of 512 MiB or more has a bar, at least half the bare program's rate; the
    // smaller one is shown without.
    add(bare, "update download " + size, "MB/s", r["mbps"].get<double>(), chunks >= 512 ? 0.5 : 0,
        true);
    // VmHWM is the highest resident size since the process started. The session is fresh for each
    // download, so no earlier load can have set the peak.
    add(bare, "peak RSS, update download " + size, "MiB", status_kib(s.pid(), "VmHWM:") / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("LANGUAGE", "en_US", 1);
    // "profile [bare]": a long load of concurrent calls and events, for a profiler to attach to.
    if (argc > 1 && std::string_view(argv[1]) == "profile") {
        Session s(argc > 2 && std::string_view(argv[2]) == "bare");
        s.run("bench.listeners(10)");
        std::fprintf(stderr, "profile: program pid %d (in this namespace), load begins\n", s.pid());
        s.run("bench.concurrent(1000, 1500)", 600);
        s.run("bench.events(10, 10000)", 600);
        return 0;
    }
    // "idle": each program's own resident set at idle on the panel page, once.
    if (argc > 1 && std::string_view(argv[1]) == "idle") {
        // The session is dropped at the end of each turn, before the other program is launched.
        for (bool bare : {false, true}) {
            Session s(bare);
            settle(1500);
            std::printf("%s: RSS at idle %.1f MiB (anonymous %.1f, file %.1f, shared %.1f)\n",
                        bare ? "bare" : "shell", status_kib(s.pid(), "VmRSS:") / 1024.0,
                        status_kib(s.pid(), "RssAnon:") / 1024.0,
                        status_kib(s.pid(), "RssFile:") / 1024.0,
                        status_kib(s.pid(), "RssShmem:") / 1024.0);
            // A std::function, because the lambda calls itself through the captured name to walk
            // down the process tree. Each PSS here is the process's own, not a sum over its
            // children; depth sets the indent, two spaces a level.
            std::function<void(pid_t, int)> show = [&](pid_t pid, int depth) {
                std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
                std::string name;
                std::getline(comm, name);
                long pss = 0;
                std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
                for (std::string line; std::getline(rollup, line);) {
                    if (line.starts_with("Pss:")) {
                        pss = std::atol(line.c_str() + 4);
                    }
                }
                std::printf("  %*s%s: PSS %.1f MiB\n", depth * 2, "", name.c_str(), pss / 1024.0);
                for (pid_t child : child_processes(pid)) {
                    show(child, depth + 1);
                }
            };
            show(s.pid(), 0);
            if (const char* keep = std::getenv("KELVO_BENCH_SMAPS")) {
                std::ifstream from("/proc/" + std::to_string(s.pid()) + "/smaps");
                std::ofstream(std::string(keep) + (bare ? "/bare.smaps" : "/shell.smaps"))
                    << from.rdbuf();
                std::ofstream threads(std::string(keep) +
                                      (bare ? "/bare.threads" : "/shell.threads"));
                for (const auto& task : std::filesystem::directory_iterator(
                         "/proc/" + std::to_string(s.pid()) + "/task")) {
                    std::ifstream stat(task.path() / "stat");
                    threads << stat.rdbuf() << "\n";
                }
            }
        }
        return 0;
    }
    // No argument means 5 runs. Text that is not a number reads as 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    {
        // Measured once, in the bare program only. The block ends this session before the compared
        // runs begin, so it does not compete with them.
        Session s(true);
        std::printf("page clock resolution: %.3f ms\n", s.run("bench.clock()").get<double>());
        std::printf(
            "the web view's own URL parser, panel address: %.3f us per parse (beside "
            "BM_ParsePanelAddress above)\n",
            s.run(std::string("bench.urlParse('") + std::string(kelvo::build::kPanelStartUrl) +
                  "', 200000)")
                .get<double>());
    }
    // Turn about, so that both programs see the same machine.
    for (int i = 0; i < runs; ++i) {
        for (bool bare : {false, true}) {
            session_run(bare, i == 0);
        }
        std::fprintf(stderr, "run %d of %d done\n", i + 1, runs);
    }
    // The downloads are repeated at most three times, however many runs were asked for.
    for (int i = 0; i < std::min(runs, 3); ++i) {
        for (bool bare : {false, true}) {
            stream_run(bare, 64);
            stream_run(bare, 512);
        }
    }
    print_figures(runs);
    return 0;
}
