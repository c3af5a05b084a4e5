// The grant check runs for every page request before any handler; these measure it on the
// program's real table, and the name matching that finds a command's handler after it. Each
// reports its heap allocations per call ("allocs"), which must be 0.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/allocation_count.h"
#include "context/command_permissions.h"
#include "kelvo/build_config.h"
#include "platform/url/url.h"
#include "shell/acl/core_commands.h"
#include "shell/acl/grant_table.h"
#include "shell/core/core.h"
#include "src/main/dispatch.h"
#include "src/main/shell_context.h"

namespace {

namespace acl = kelvo::shell::acl;

const kelvo::context::CommandPermissionTable& table() {
    static const kelvo::context::CommandPermissionTable built = [] {
        auto result = kelvo::context::build_command_permission_table();
        if (!result) {
            std::cerr << result.error() << '\n';
            std::abort();
        }
        return std::move(*result);
    }();
    return built;
}

const kelvo::url::Url& panel_address() {
    static const kelvo::url::Url url = [] {
        auto parsed = kelvo::url::parse_url(std::string(kelvo::build::kPlatformOrigin) +
                                            "/app/dravix?standalone=1&sv=1.0.0.13");
        if (!parsed) {
            std::cerr << parsed.error().message << '\n';
            std::abort();
        }
        return std::move(*parsed);
    }();
    return url;
}

// Runs `body` for the benchmark and reports its allocations per iteration.
template <typename Body>
void measured(benchmark::State& state, Body body) {
    body();  // any first-use set-up is not the call's
    const long before = kelvo::bench::allocation_count();
    for (auto _ : state) {
        body();
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(kelvo::bench::allocation_count() - before),
                           benchmark::Counter::kAvgIterations);
}

void check(benchmark::State& state, std::string_view command, std::string_view window,
           const acl::PageOrigin& page) {
    const acl::GrantTable& grants = table().grants;
    measured(state, [&] {
        auto result = acl::check_command_grant(grants, command, window, window, page);
        benchmark::DoNotOptimize(result);
    });
}

// The common case: the panel page in window "main" calls an application command.
void BM_GrantedRemote(benchmark::State& state) {
    check(state, "kelvo_window_ctl", "main", acl::PageOrigin::remote(panel_address()));
}
BENCHMARK(BM_GrantedRemote);

// A core command from a page on a subdomain: the last pattern matches.
void BM_GrantedSubdomain(benchmark::State& state) {
    static const auto url = *kelvo::url::parse_url(
        "https://games." + std::string(kelvo::build::kPlatformDomain) + "/lobby?x=1");
    check(state, "core.event.listen", "kelvo-battle-3", acl::PageOrigin::remote(url));
}
BENCHMARK(BM_GrantedSubdomain);

void BM_GrantedLocal(benchmark::State& state) {
    check(state, "tts_available", "main", acl::PageOrigin::local());
}
BENCHMARK(BM_GrantedLocal);

// Refused early: the command is not in the table.
void BM_RefusedUnknownCommand(benchmark::State& state) {
    check(state, "core.window.set_size", "main", acl::PageOrigin::remote(panel_address()));
}
BENCHMARK(BM_RefusedUnknownCommand);

// Refused late: every grant's window globs are tried and fail.
void BM_RefusedWindow(benchmark::State& state) {
    check(state, "tts_available", "kelvo-game", acl::PageOrigin::remote(panel_address()));
}
BENCHMARK(BM_RefusedWindow);

// Refused after every pattern is tried: a look-alike host.
void BM_RefusedForeignHost(benchmark::State& state) {
    static const auto url = *kelvo::url::parse_url(
        "https://evil" + std::string(kelvo::build::kPlatformDomain) + "/app");
    check(state, "kelvo_window_ctl", "main", acl::PageOrigin::remote(url));
}
BENCHMARK(BM_RefusedForeignHost);

// The text form parses the address once per check.
void BM_GrantedRemoteFromText(benchmark::State& state) {
    const std::string address =
        std::string(kelvo::build::kPlatformOrigin) + "/app/dravix?standalone=1&sv=1.0.0.13";
    const acl::GrantTable& grants = table().grants;
    measured(state, [&] {
        auto result = acl::check_command_grant(grants, "kelvo_window_ctl", "main", "main",
                                               acl::PageOrigin::remote(address));
        benchmark::DoNotOptimize(result);
    });
}
BENCHMARK(BM_GrantedRemoteFromText);

// The check as the bridge makes it for every request: through the program's shell context, with
// the page's address as text.
void BM_BridgeGrantCheck(benchmark::State& state) {
    auto app_context = kelvo::context::build_app_context(kelvo::context::AssetTable::embedded());
    if (!app_context) {
        state.SkipWithError("no application context");
        return;
    }
    const auto shell_context = kelvo::app::make_shell_context(std::move(*app_context));
    const std::string address =
        std::string(kelvo::build::kPlatformOrigin) + "/app/dravix?standalone=1&sv=1.0.0.13";
    const kelvo::shell::PageLocation page{false, address};
    measured(state, [&] {
        bool granted = shell_context.check_grant("kelvo_window_ctl", "main", page);
        benchmark::DoNotOptimize(granted);
    });
}
BENCHMARK(BM_BridgeGrantCheck);

// The dispatch's name matching: an application command (the last of its table), a core command's
// handler, and a name that is neither.
void BM_MatchAppCommand(benchmark::State& state) {
    measured(state, [] {
        bool found = kelvo::app::is_app_command("kelvo_signin_forget_here");
        benchmark::DoNotOptimize(found);
    });
}
BENCHMARK(BM_MatchAppCommand);

void BM_FindCoreHandler(benchmark::State& state) {
    measured(state, [] {
        auto handler = kelvo::shell::core::find_core_handler("core.app.version");
        benchmark::DoNotOptimize(handler);
    });
}
BENCHMARK(BM_FindCoreHandler);

void BM_MatchUnknownName(benchmark::State& state) {
    measured(state, [] {
        bool found = kelvo::app::is_app_command("kelvo_no_such_command") ||
                     kelvo::shell::core::find_core_handler("core.no.such") != nullptr;
        benchmark::DoNotOptimize(found);
    });
}
BENCHMARK(BM_MatchUnknownName);

}  // namespace

BENCHMARK_MAIN();
