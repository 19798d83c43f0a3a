// The binary readers over 100 MB of little-endian data: record arrays must run at memory-copy
// speed (one bounds check, one bulk copy), which the plain memcpy baseline shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quarn-utils/byte_cursor.hpp"

namespace {

// 100 MiB, which 2, 4 and 12 do not all divide: the 6-byte and 12-byte record reads stop 4 bytes
// short of the end (104,857,600 / 6 = 17,476,266 records, 104,857,596 bytes).
constexpr std::uint64_t DATA_SIZE = 100 * 1024 * 1024;

struct Position {
    float x, y, z;
};
// Six bytes with alignment 1, a record size that is not a power of two.
struct PackedRotation {
    std::uint8_t bytes[6];
};

std::vector<std::uint8_t> pattern() {
    std::vector<std::uint8_t> bytes(DATA_SIZE);
    // Truncating i * 131 + 7 to a byte gives 7, 138, 13, … and repeats every 256 bytes.
    for (std::uint64_t i = 0; i < DATA_SIZE; ++i) bytes[i] = std::uint8_t(i * 131 + 7);
    return bytes;
}

void copy_baseline(benchmark::State& state) {
    auto source = pattern();
    for (auto _ : state) {
        // The allocation and zero fill of a fresh buffer are timed along with the copy.
        std::vector<std::uint8_t> copy(DATA_SIZE);
        std::memcpy(copy.data(), source.data(), DATA_SIZE);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * DATA_SIZE));
}

template <class Record>
void read_array(benchmark::State& state) {
    quarn::ByteCursor cursor(pattern());
    for (auto _ : state) {
        (void)cursor.seek(quarn::SeekFrom::Start, 0);
        auto records = cursor.read_array<Record>(DATA_SIZE / sizeof(Record));
        benchmark::DoNotOptimize(records->data());
    }
    // Counts only the bytes the whole records cover, so the 4 leftover bytes are not credited.
    state.SetBytesProcessed(std::int64_t(state.iterations() * (DATA_SIZE / sizeof(Record)) * sizeof(Record)));
}

// Element by element, for comparison: what the array read must not degrade to.
void read_u32_each(benchmark::State& state) {
    quarn::ByteCursor cursor(pattern());
    for (auto _ : state) {
        (void)cursor.seek(quarn::SeekFrom::Start, 0);
        std::uint32_t sum = 0;
        // 26,214,400 separate reads; the unsigned sum wraps, and its only use is to keep the loop
        // from being removed.
        for (std::uint64_t i = 0; i < DATA_SIZE / 4; ++i) sum += *cursor.read_u32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * DATA_SIZE));
}

BENCHMARK(copy_baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(read_array<std::uint16_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(read_array<std::uint32_t>)->Unit(benchmark::kMillisecond);
BENCHMARK(read_array<PackedRotation>)->Unit(benchmark::kMillisecond);
BENCHMARK(read_array<Position>)->Unit(benchmark::kMillisecond);
BENCHMARK(read_u32_each)->Unit(benchmark::kMillisecond);

}  // namespace
