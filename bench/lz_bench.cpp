// Decode speed of quarn-lz. Each stream is decoded once and its output checked against the expected
// SHA-256, then timed. Beside the decoded MB/s, every stream reports a memory copy of its output's
// size, timed in the same iterations as the decodes (one copy, one decode, in turn), and the decode
// speed as a fraction of it ("of copy"): a busy machine slows both alike, and the copy works in the
// same caches as the decode. Figures are the best of the iterations; a table of them in MB/s
// follows the benchmark's own report.
//
// Usage: lz_bench [benchmark flags] [--expect=SHA256 STREAM...]...
// A stream is a test-vector file: a little-endian raw size, then the compressed stream. Each
// --expect applies to the streams after it. Without streams, the vendor-made streams of
// testdata/lz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "quarn-lz/lz.hpp"
#include "quarn-lz/tests/streams/sha256.hpp"
#include "quarn-lz/tests/streams/test_streams.hpp"

namespace {

namespace testing = quarn::lz::testing;

constexpr std::string_view EXPECT_FLAG = "--expect=";
constexpr double MEGA = 1e6;

struct Stream {
    std::string name;  // the file name without its folder
    std::vector<std::uint8_t> file;
    std::size_t raw_size = 0;
    std::span<const std::uint8_t> compressed;
    double best_decode = 0;  // bytes per second
    double best_copy = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void decode_stream(benchmark::State& state, Stream* stream) {
    std::vector<std::uint8_t> out(stream->raw_size);
    std::vector<std::uint8_t> copy(stream->raw_size);
    double& best_decode = stream->best_decode;
    double& best_copy = stream->best_copy;
    for (auto _ : state) {
        const auto copy_start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), out.data(), out.size());
        benchmark::ClobberMemory();
        const double copy_time = seconds_since(copy_start);

        const auto decode_start = std::chrono::steady_clock::now();
        const auto result = quarn::lz::decompress(stream->compressed, out);
        benchmark::ClobberMemory();
        const double decode_time = seconds_since(decode_start);
        if (!result) {
            state.SkipWithError("decode failed");
            return;
        }
        state.SetIterationTime(decode_time);
        best_decode = std::max(best_decode, static_cast<double>(out.size()) / decode_time);
        best_copy = std::max(best_copy, static_cast<double>(out.size()) / copy_time);
    }
    state.counters["decode"] =
        benchmark::Counter(best_decode, benchmark::Counter::kDefaults, benchmark::Counter::kIs1000);
    state.counters["copy"] = benchmark::Counter(best_copy, benchmark::Counter::kDefaults, benchmark::Counter::kIs1000);
    state.counters["of_copy"] = best_decode / best_copy;
}

void print_table(const std::vector<Stream>& streams) {
    std::printf("\n%-24s %12s %12s %8s\n", "stream (best, MB/s)", "decode", "copy", "of copy");
    for (const Stream& s : streams) {
        if (s.best_copy == 0) continue;
        std::printf("%-24s %12.0f %12.0f %8.3f\n", s.name.c_str(), s.best_decode / MEGA, s.best_copy / MEGA,
                    s.best_decode / s.best_copy);
    }
}

// Loads a stream and checks that it decodes to `expected_sha256`; prints why not.
bool load_stream(const std::string& path, std::vector<std::uint8_t> file, const std::string& expected_sha256,
                 Stream& stream) {
    stream.name = path.substr(path.find_last_of('/') + 1);
    if (file.size() < 8) {
        std::fprintf(stderr, "%s: missing or too short\n", path.c_str());
        return false;
    }
    stream.file = std::move(file);
    const auto [raw, compressed] = testing::open_container(stream.file);
    stream.raw_size = raw;
    stream.compressed = compressed;
    std::vector<std::uint8_t> out(raw);
    const auto result = quarn::lz::decompress(compressed, out);
    if (!result) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::string(quarn::lz::to_string(result.error())).c_str());
        return false;
    }
    if (testing::sha256_hex(out) != expected_sha256) {
        std::fprintf(stderr, "%s: decoded bytes differ from SHA-256 %s\n", path.c_str(), expected_sha256.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Stream> streams;
    bool loaded = true;
    if (argc == 1) {
        for (const auto& test_stream : testing::TEST_STREAMS) {
            loaded &= load_stream(test_stream.file, testing::read_test_file(test_stream.file), testing::DECODED_SHA256,
                                  streams.emplace_back());
        }
    } else {
        std::string expected;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (arg.starts_with(EXPECT_FLAG)) {
                expected = arg.substr(EXPECT_FLAG.size());
            } else if (expected.empty()) {
                std::fprintf(stderr, "%s: give --expect=SHA256 before it\n", argv[i]);
                return 2;
            } else {
                loaded &= load_stream(argv[i], testing::read_file(argv[i]), expected, streams.emplace_back());
            }
        }
    }
    if (!loaded) return 1;
    for (Stream& stream : streams) {
        benchmark::RegisterBenchmark(("decode/" + stream.name).c_str(), decode_stream, &stream)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_table(streams);
    return 0;
}
