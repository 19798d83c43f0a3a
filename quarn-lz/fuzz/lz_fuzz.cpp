// libFuzzer target for quarn::lz::decompress (built by scripts/fuzz.sh). Input: the raw size as
// u32 little-endian, then the compressed stream. Any input must give a value or an error; the
// sanitizers catch everything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "quarn-lz/lz.hpp"

namespace {

// Covers the 5.3 MB test streams while keeping single runs short.
constexpr std::uint32_t max_raw_size = 8u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t raw = data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t{data[3]} << 24;
    if (raw > max_raw_size)
        return 0;
    std::vector<std::uint8_t> out(raw);
    const auto result = quarn::lz::decompress(std::span(data + 4, size - 4), out);
    if (result && *result != raw)
        std::abort();
    return 0;
}
