// Codes shared by the Huffman and tANS table descriptions: the truncated-binary extra count, unary
// lists and the range list naming which byte values are present. Internal to quarn-lz.
#pragma once

#include <array>
#include <cstdint>

#include "quarn-lz/bit_reader.hpp"
#include "quarn-lz/decoder_common.hpp"

namespace quarn::lz {

// Number of range descriptors for a table of n symbols (1..256).
std::uint32_t read_extra_count(MsbForward& r, unsigned n);

// `count` unary values; each must end inside the reader's range and be below 256.
Result<void> read_unary_list(MsbForward& r, unsigned count, std::uint32_t* values);

// The n present symbols, in increasing order, from the `descriptors` unary values `ranges` and
// the extra bits that follow in `r`.
Result<void> read_ranges(MsbForward& r, unsigned n, const std::uint32_t* ranges, unsigned descriptors,
                         std::array<std::uint8_t, 256>& symbols);

// Zig-zag: 0, 1, 2, 3, 4 become 0, -1, 1, -2, 2.
inline std::int32_t unzigzag(std::uint32_t v) {
    return (v & 1) ? -static_cast<std::int32_t>((v + 1) / 2) : static_cast<std::int32_t>(v / 2);
}

}  // namespace quarn::lz
