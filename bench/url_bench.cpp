// Parsing the panel address and matching it against the subdomain pattern: the work the
// grant check and the host rule do for every page request.

#include <benchmark/benchmark.h>

#include "platform/url/url.h"
#include "platform/url/url_pattern.h"

namespace {

constexpr const char* kPanelAddress = "https://app.kelvo.io/app/dravix?standalone=1&sv=1.0.0.13";

void BM_ParsePanelAddress(benchmark::State& state) {
    for (auto _ : state) {
        auto url = kelvo::url::parse_url(kPanelAddress);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParsePanelAddress);

void BM_ParseInternationalAddress(benchmark::State& state) {
    for (auto _ : state) {
        auto url = kelvo::url::parse_url(
            "https://b\xC3\xBC"
            "cher.kelvo.io/app?x=1");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseInternationalAddress);

void BM_MatchParsedAddress(benchmark::State& state) {
    const auto pattern = kelvo::url::UrlPattern::compile("https://*.kelvo.io");
    const auto url = kelvo::url::parse_url(kPanelAddress);
    if (!pattern || !url) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        bool matched = pattern->matches(*url);
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_MatchParsedAddress);

void BM_ParseAndMatchAddress(benchmark::State& state) {
    const auto pattern = kelvo::url::UrlPattern::compile("https://*.kelvo.io");
    if (!pattern) {
        state.SkipWithError("setup failed");
        return;
    }
    for (auto _ : state) {
        bool matched = pattern->matches(std::string_view(kPanelAddress));
        benchmark::DoNotOptimize(matched);
    }
}
BENCHMARK(BM_ParseAndMatchAddress);

void BM_CompilePattern(benchmark::State& state) {
    for (auto _ : state) {
        auto pattern = kelvo::url::UrlPattern::compile("https://*.kelvo.io");
        benchmark::DoNotOptimize(pattern);
    }
}
BENCHMARK(BM_CompilePattern);

}  // namespace

BENCHMARK_MAIN();
