// Decode throughput of quarn-lz on the vendor-made test streams, in MB/s of decoded output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "quarn-lz/lz.hpp"

namespace {

const std::filesystem::path stream_folder =
    std::filesystem::path(__FILE__).parent_path() / ".." / "testdata" / "lz";

void decode_stream(benchmark::State& state, const char* name)
{
    std::ifstream file(stream_folder / name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() < 8) {
        state.SkipWithError("test stream missing");
        return;
    }
    // Container: raw size as u64, or as u32 when the u64 would be absurdly large.
    std::uint64_t raw = 0;
    for (int i = 7; i >= 0; --i)
        raw = raw << 8 | bytes[i];
    std::size_t header = 8;
    if (raw >= 0x10000000000) {
        raw &= 0xFFFFFFFF;
        header = 4;
    }
    const std::span<const std::uint8_t> stream(bytes.data() + header, bytes.size() - header);
    std::vector<std::uint8_t> out(raw);
    for (auto _ : state) {
        auto result = quarn::lz::decompress(stream, out);
        if (!result) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Decimal units: "output=1.5G/s" is 1500 MB/s.
    state.counters["output"] = benchmark::Counter(static_cast<double>(raw), benchmark::Counter::kIsIterationInvariantRate,
                                                  benchmark::Counter::OneK::kIs1000);
}

BENCHMARK_CAPTURE(decode_stream, Kraken, "xml.kraken")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Mermaid, "xml.mermaid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Selkie, "xml.selkie")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_stream, Leviathan, "xml.leviathan")->Unit(benchmark::kMillisecond);

}  // namespace
