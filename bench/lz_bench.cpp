// Decode speed of quarn-lz on the vendor-made test streams in testdata/lz. Besides the decoded
// MB/s, each format reports its speed as a fraction of a single-thread 256 MB memory copy timed in
// the same run ("of_memcpy"), so figures from a busy or a different machine stay comparable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quarn-lz/lz.hpp"
#include "quarn-lz/tests/streams/test_streams.hpp"

namespace {

constexpr std::size_t COPY_SIZE = std::size_t{256} << 20;

// Bytes per second of the best of several 256 MB copies, measured once per run.
double copy_rate() {
    static const double rate = [] {
        std::vector<std::uint8_t> from(COPY_SIZE, 1);
        std::vector<std::uint8_t> to(COPY_SIZE, 2);
        double best = 0;
        for (int i = 0; i < 8; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            std::memcpy(to.data(), from.data(), COPY_SIZE);
            benchmark::ClobberMemory();
            const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
            best = std::max(best, static_cast<double>(COPY_SIZE) / t.count());
        }
        return best;
    }();
    return rate;
}

void memory_copy(benchmark::State& state) {
    std::vector<std::uint8_t> from(COPY_SIZE, 1);
    std::vector<std::uint8_t> to(COPY_SIZE, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), COPY_SIZE);
        benchmark::ClobberMemory();
    }
    state.counters["copied"] =
        benchmark::Counter(static_cast<double>(COPY_SIZE), benchmark::Counter::kIsIterationInvariantRate,
                           benchmark::Counter::OneK::kIs1000);
}

void decode_stream(benchmark::State& state, const char* name) {
    const std::vector<std::uint8_t> bytes = quarn::lz::testing::read_test_file(name);
    if (bytes.size() < 8) {
        state.SkipWithError("test stream missing");
        return;
    }
    const auto [raw, stream] = quarn::lz::testing::open_container(bytes);
    std::vector<std::uint8_t> out(raw);
    const double copy = copy_rate();
    double best = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto result = quarn::lz::decompress(stream, out);
        benchmark::DoNotOptimize(out.data());
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - t0;
        if (!result) {
            state.SkipWithError("decode failed");
            return;
        }
        best = std::max(best, static_cast<double>(raw) / t.count());
    }
    // Decimal units: "output=1.5G/s" is 1500 MB/s. The fraction compares the best decode with the
    // best copy, so a busy machine hurts both alike.
    state.counters["output"] = benchmark::Counter(
        static_cast<double>(raw), benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::OneK::kIs1000);
    state.counters["memcpy"] =
        benchmark::Counter(copy, benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1000);
    state.counters["of_memcpy"] = best / copy;
}

BENCHMARK(memory_copy)->Name("memcpy_256MB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Kraken, "xml.kraken")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Mermaid, "xml.mermaid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Selkie, "xml.selkie")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Leviathan, "xml.leviathan")->Unit(benchmark::kMillisecond);

}  // namespace
