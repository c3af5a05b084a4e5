// A soak of the real program, not a test: for a set time the panel page calls commands of every
// group the program serves, opens windows that close themselves, and the sign-in records come
// and go, while other processes sign out (which the watcher notices). Every few seconds the
// shell's open descriptors, threads, child processes, zombies and memory are sampled; at the end
// a summary compares the first minute after warming up with the last one.
// Run inside the test namespace (bench/soak.sh does):
//   tests/e2e/run-in-namespace.sh build/tests/e2e/e2e_soak [seconds] [sample-seconds]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/fake_platform.h"
#include "tests/e2e/shell_process.h"

using namespace kelvo::e2e;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The main window runs rounds of calls; each round waits for all of its answers, so a call that
// is never answered stops the rounds, which the reports then show. Child windows call a few
// commands and close themselves.
constexpr const char* kScenario = R"JS(
var child = new URLSearchParams(location.search).get("child");
if (child) {
  Promise.all([invoke("core.app.version"), invoke("core.window.inner_size"),
               invoke("kelvo_signin_state")]).then(function () {
    setTimeout(function () { invoke("kelvo_window_ctl", { op: "close" }); }, 300);
  });
} else {
  var rounds = 0, answered = 0, failed = 0, opened = 0, started = Date.now();
  var round = function () {
    rounds++;
    var calls = [
      invoke("kelvo_signin_state"), invoke("kelvo_signin_mint", { access: "soak-access" }),
      invoke("kelvo_signin_share", { ticket: "soak-page-ticket-0123456789" }), invoke("tts_available"),
      invoke("core.app.version"), invoke("core.window.inner_size"),
      invoke("kelvo_window_ctl", { op: "no-such-op" }), invoke("kelvo_update_begin", {}),
      invoke("kelvo_app_ready"), invoke("no_such_command"), invoke("kelvo_signin_mint", {})
    ];
    if (rounds % 25 === 0) { calls.push(invoke("kelvo_signin_forget")); }
    if (rounds % 10 === 5) {
      opened++;
      calls.push(invoke("kelvo_open_window", {
        url: "https://app.kelvo.io/app/dravix?child=" + rounds + "-" + started,
        label: "kelvo-battle-" + rounds + "-" + started }));
    }
    Promise.all(calls).then(function (results) {
      results.forEach(function (r) { if (r.ok) { answered++; } else { failed++; } });
      if (rounds % 5 === 0) {
        report({ rounds: rounds, ok: answered, refused: failed, windows: opened });
      }
      setTimeout(round, 50);
    });
  };
  round();
}
)JS";

kelvo::test::FakeReply json_reply(const std::string& body) {
    return kelvo::test::FakeReply::json(200, body);
}

// One reading of the shell and the processes below it; at is in seconds since the launch.
struct Sample {
    double at = 0;
    int fds = 0;
    int threads = 0;
    int children = 0;   // every process below the shell
    int zombies = 0;    // of those, the ones that ended and were not reaped
    long rss_kib = 0;   // the shell's own resident memory
    long tree_kib = 0;  // the shell's and every process's below it
};

// Reads to the end of the stream, because files in /proc report a size of zero. A file that cannot
// be opened gives an empty text.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds a line such as "VmRSS:    1234 kB" and returns 1234: atol skips the blanks after the colon
// and stops at the unit. The result is 0 when the process is gone or the field is missing, as
// VmRSS is for a zombie.
long status_field(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field + ":")) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return 0;
}

// The state letter follows the command name, which stands in parentheses and may itself contain
// some, hence the search from the back. In "42 (sh) S 1" the last parenthesis is at 6 and the
// letter at 8. Returns 0 when the process has gone.
char state_of(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// Goes down the process tree depth first and adds to the totals in sample. A child that ends
// between the listing and the reading still counts as a child, with no memory.
void walk(pid_t pid, Sample& sample) {
    for (pid_t child : child_processes(pid)) {
        ++sample.children;
        if (state_of(child) == 'Z') {
            ++sample.zombies;
        }
        // Resident pages shared by several processes are counted once for each of them, so the
        // tree figure is good for comparing over time, not as memory really used.
        sample.tree_kib += status_field(child, "VmRSS");
        walk(child, sample);
    }
}

Sample sample_of(pid_t shell, double at) {
    Sample sample;
    sample.at = at;
    std::error_code error;
    // The overloads with an error code keep a shell that ends in mid-sample from throwing; the
    // count then just stops.
    for (auto it =
             std::filesystem::directory_iterator("/proc/" + std::to_string(shell) + "/fd", error);
         it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++sample.fds;
    }
    sample.threads = static_cast<int>(status_field(shell, "Threads"));
    sample.rss_kib = status_field(shell, "VmRSS");
    // walk() adds the descendants alone, so the shell's own memory has to go in first.
    sample.tree_kib = sample.rss_kib;
    walk(shell, sample);
    return sample;
}

// Takes a copy because it sorts. With an even number of values it returns the upper of the middle
// two: 1, 2, 3, 4 gives 3.
double median_of(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The run length and the sampling interval, both in seconds.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const double every = argc > 2 ? std::atof(argv[2]) : 5;
    FakePlatform platform;
    if (!platform.start()) {
        std::fprintf(stderr, "the fake platform cannot listen\n");
        return 1;
    }
    // Replies and scenario are in place before the launch, so the shell's first requests already
    // find them.
    platform.on_post("/api/auth/refresh", [](const SeenRequest&) {
        return json_reply(
            R"({"token":"soak-access","refreshToken":"soak-refreshed-refresh-0123456789"})");
    });
    platform.on_post("/api/sso/ticket", [](const SeenRequest&) {
        return json_reply(R"({"ticket":"soak-ticket-0123456789abcdef"})");
    });
    platform.on_post("/api/sso/client-session", [](const SeenRequest&) {
        return json_reply(
            R"({"user":{"id":"soak-user"},"token":"t","refreshToken":"soak-minted-refresh-0123456789"})");
    });
    platform.on_post("/api/auth/logout", [](const SeenRequest&) { return json_reply("{}"); });
    platform.set_scenario(kScenario);

    auto shell = ShellProcess::launch({.set_env = {{"LANGUAGE", "en_US"}}});
    const auto begin = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - begin).count(); };
    std::vector<Sample> samples;
    long rounds = 0, answered = 0, refused = 0, windows = 0, reports = 0, signouts = 0;
    long signout_failures = 0;
    double last_report = 0, longest_silence = 0;
    // The first sample is taken in the first pass, the first sign-out after 20 s.
    double next_sample = 0, next_signout = 20;
    std::printf("%7s %5s %7s %8s %7s %9s %10s\n", "t (s)", "fds", "threads", "children", "zombies",
                "rss (KiB)", "tree (KiB)");
    while (elapsed() < seconds) {
        if (shell.wait_exit(std::chrono::milliseconds(0))) {
            std::printf("the program ended after %.0f s\n%s\n", elapsed(),
                        shell.standard_error().c_str());
            return 1;
        }
        // This wait of up to 200 ms also paces the loop, so samples and sign-outs can come a
        // little after their due time.
        if (auto report = platform.wait_report(std::chrono::milliseconds(200))) {
            // Each page reports its own running totals; a reload starts them again, so only
            // growth is added.
            static long page_rounds = 0, page_ok = 0, page_refused = 0, page_windows = 0;
            const long r = report->value("rounds", 0L), ok = report->value("ok", 0L),
                       no = report->value("refused", 0L), w = report->value("windows", 0L);
            // A lower round count means a reloaded page. After totals of 40, a report of 45 adds
            // 5; a report of 5 sets the base back to 0 and adds 5 as well, where a plain
            // difference would subtract 35.
            if (r < page_rounds) {
                page_rounds = page_ok = page_refused = page_windows = 0;
            }
            rounds += r - page_rounds;
            answered += ok - page_ok;
            refused += no - page_refused;
            windows += w - page_windows;
            page_rounds = r, page_ok = ok, page_refused = no, page_windows = w;
            ++reports;
            // Must come before last_report is moved, or the gap would be nearly zero.
            longest_silence = std::max(longest_silence, elapsed() - last_report);
            last_report = elapsed();
        }
        if (elapsed() >= next_signout) {
            // Another process signs out; the watcher of the shell wipes and reloads.
            auto other = ShellProcess::launch(
                {.args = {"--kelvo-signout"}, .unset_env = {"DISPLAY", "XAUTHORITY"}});
            // The loop stands still until the other process ends, so no samples are taken
            // meanwhile.
            auto code = other.wait_exit(std::chrono::seconds(30));
            ++signouts;
            // A process that did not end within the 30 s gives an empty code, which differs from 0
            // and so counts as a failure too.
            if (code != std::optional<int>(0)) {
                ++signout_failures;
            }
            // Advancing from the due time, not from now, keeps the 20 s rhythm from drifting;
            // after a long delay the overdue sign-outs follow in successive passes.
            next_signout += 20;
        }
        if (elapsed() >= next_sample) {
            samples.push_back(sample_of(shell.pid(), elapsed()));
            const auto& s = samples.back();
            std::printf("%7.0f %5d %7d %8d %7d %9ld %10ld\n", s.at, s.fds, s.threads, s.children,
                        s.zombies, s.rss_kib, s.tree_kib);
            // Shows the line at once even when the output goes to a pipe or file.
            std::fflush(stdout);
            next_sample += every;
        }
    }
    // Counts the silence at the end as well. If the last report came at 100 s of a 600 s run, this
    // yields 500 s, which no later report would have recorded.
    longest_silence = std::max(longest_silence, elapsed() - last_report);
    // Taken before the shell is told to end, so messages from its shutdown are not in the log
    // searched below.
    const std::string err = shell.standard_error();
    shell.terminate();
    const auto code = shell.wait_exit(std::chrono::seconds(20));

    // The first minute after a minute of warming up, against the last minute.
    auto window_of = [&](double from, double to, auto field) {
        std::vector<double> values;
        for (const auto& s : samples) {
            // The upper bound is excluded.
            if (s.at >= from && s.at < to) {
                values.push_back(static_cast<double>(field(s)));
            }
        }
        return values;
    };
    // Runs under four minutes warm up for a quarter of their length: 100 s gives 25 s, 600 s gives
    // the full 60 s.
    const double warm = std::min(60.0, seconds / 4);
    const double end = samples.empty() ? 0 : samples.back().at;
    auto line = [&](const char* name, auto field) {
        auto early = window_of(warm, warm + 60, field);
        // The extra second lets the last sample, taken exactly at end, into the half-open range.
        // In a short run the two windows overlap: with 100 s, the early one covers 25 to 85 s and
        // the late one starts near 40 s.
        auto late = window_of(end - 60, end + 1, field);
        double max = 0;
        // The maximum covers the whole run, warming up included, so a brief peak that the medians
        // hide still shows.
        for (const auto& s : samples) {
            max = std::max(max, static_cast<double>(field(s)));
        }
        std::printf("%-22s first minute %10.0f   last minute %10.0f   max %10.0f\n", name,
                    median_of(early), median_of(late), max);
    };
    std::printf("\nsummary over %.0f s, %zu samples (medians):\n", end, samples.size());
    line("open descriptors", [](const Sample& s) { return s.fds; });
    line("threads", [](const Sample& s) { return s.threads; });
    line("child processes", [](const Sample& s) { return s.children; });
    line("zombies", [](const Sample& s) { return s.zombies; });
    line("shell RSS (KiB)", [](const Sample& s) { return s.rss_kib; });
    line("tree RSS (KiB)", [](const Sample& s) { return s.tree_kib; });
    // Refused calls count as answered, since the page did get a reply. Some are expected, as the
    // rounds also call a command named no_such_command.
    std::printf(
        "rounds %ld, calls answered %ld (ok %ld, refused %ld), windows opened %ld, "
        "reports %ld, longest gap between reports %.1f s\n",
        rounds, answered + refused, answered, refused, windows, reports, longest_silence);
    std::printf("sign-outs from another process %ld (failed %ld), watcher wipes seen %ld\n",
                signouts, signout_failures, [&] {
                    long n = 0;
                    // Counts the watcher's messages in the saved log, to be held against the
                    // number of sign-outs.
                    for (auto at = err.find("signed out elsewhere"); at != std::string::npos;
                         at = err.find("signed out elsewhere", at + 1)) {
                        ++n;
                    }
                    return n;
                }());
    if (std::getenv("KELVO_SOAK_SHOW_LOG") != nullptr) {
        std::printf("the program's standard error:\n%s\n", err.c_str());
    }
    std::printf("program exit after SIGTERM: %s\n",
                code ? std::to_string(*code).c_str() : "did not end in 20 s");
    // Reaching this point means that the program lasted the whole time; the figures themselves do
    // not affect the exit code.
    return 0;
}
