// The update download's base64 decoder on one core, beside a plain copy of the same number of
// bytes (what memory allows at best). Figures are decoded bytes per second.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/main/base64.h"

namespace {

constexpr std::size_t kChunk = 1 << 20;

// Works as a bit queue: each byte adds 8 bits and each 6 bits leave as a symbol. At most 4 bits
// are carried to the next byte, so older bits shifted out of `held` no longer matter.
std::string encode(const std::vector<std::uint8_t>& bytes, std::size_t line = 0) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    std::uint32_t held = 0;
    int bits = 0;
    for (auto b : bytes) {
        held = (held << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text.push_back(alphabet[(held >> bits) & 63]);
            // With `line` 76 a row takes 77 characters, its feed included: at size 76, 76 % 77 ==
            // 76 adds the feed, and the next one follows at size 153.
            if (line != 0 && text.size() % (line + 1) == line) {
                text.push_back('\n');
            }
        }
    }
    // 1 MiB is 8388608 bits, which makes 1398101 full symbols and leaves 2 bits; these are shifted
    // up by 4 to form the last symbol.
    if (bits > 0) {
        text.push_back(alphabet[(held << (6 - bits)) & 63]);
    }
    while (text.size() % 4 != 0) {
        text.push_back('=');
    }
    return text;
}

std::vector<std::uint8_t> random_bytes(std::size_t size) {
    // The fixed seed gives the same bytes in each run, so figures from different runs measure the
    // same input.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

void decode(benchmark::State& state, std::size_t line) {
    const auto bytes = random_bytes(kChunk);
    const std::string text = encode(bytes, line);
    std::vector<std::uint8_t> out(kelvo::app::base64_decode_capacity(text.size()));
    for (auto _ : state) {
        auto n = kelvo::app::decode_base64_into(text, out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    // Compared after the timed loop, so the check does not count in the figure; it sees the output
    // of the last decode.
    if (std::memcmp(out.data(), bytes.data(), bytes.size()) != 0) {
        state.SkipWithError("decoded bytes differ");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
    // Counts characters of text, line feeds included, whereas the figure above counts decoded
    // bytes; the text is about 4/3 as long.
    state.counters["text_rate"] = benchmark::Counter(
        static_cast<double>(state.iterations() * text.size()), benchmark::Counter::kIsRate);
}

void BM_Base64Decode1MiB(benchmark::State& state) {
    decode(state, 0);
}
BENCHMARK(BM_Base64Decode1MiB);

// MIME-style text with a line feed after every 76 symbols.
void BM_Base64Decode1MiBWithLines(benchmark::State& state) {
    decode(state, 76);
}
BENCHMARK(BM_Base64Decode1MiBWithLines);

void BM_PlainCopy1MiB(benchmark::State& state) {
    const auto bytes = random_bytes(kChunk);
    std::vector<std::uint8_t> out(kChunk);
    for (auto _ : state) {
        std::memcpy(out.data(), bytes.data(), kChunk);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kChunk));
}
BENCHMARK(BM_PlainCopy1MiB);

}  // namespace

BENCHMARK_MAIN();
