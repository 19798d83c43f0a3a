// The stream decoder. Input: the raw size as u32 little-endian, then the compressed stream.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_target.hpp"
#include "quarn-lz/lz.hpp"
#include "quarn-lz/tests/streams/test_streams.hpp"

namespace {

// Covers the 5.3 MB test streams while keeping single runs short.
constexpr std::uint32_t MAX_RAW_SIZE = 8u << 20;
constexpr std::size_t BLOCK_SIZE = 0x40000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint32_t raw = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24;
    if (raw > MAX_RAW_SIZE) return 0;
    std::vector<std::uint8_t> out(raw);
    const auto result = quarn::lz::decompress(std::span(data + 4, size - 4), out);
    if (result && *result != raw) std::abort();
    return 0;
}

// The first one and two blocks of each vendor-made test stream (whole streams decode too slowly for
// the fuzzer to get far).
std::vector<std::vector<std::uint8_t>> fuzz_seeds() {
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const auto& test_stream : quarn::lz::testing::TEST_STREAMS) {
        const std::vector<std::uint8_t> bytes = quarn::lz::testing::read_test_file(test_stream.file);
        if (bytes.size() < 8) continue;
        const auto [raw, stream] = quarn::lz::testing::open_container(bytes);
        std::size_t end = 0;
        for (std::size_t blocks = 1; blocks <= 2; ++blocks) {
            // A block header (2 bytes), then a quantum header (3 bytes) holding its size - 1.
            end += 5 + ((stream[end + 2] << 16 | stream[end + 3] << 8 | stream[end + 4]) & 0x3FFFF) + 1;
            const auto size = static_cast<std::uint32_t>(std::min<std::uint64_t>(raw, blocks * BLOCK_SIZE));
            std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                              static_cast<std::uint8_t>(size >> 16),
                                              static_cast<std::uint8_t>(size >> 24)};
            seed.insert(seed.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(end));
            seeds.push_back(std::move(seed));
        }
    }
    return seeds;
}
