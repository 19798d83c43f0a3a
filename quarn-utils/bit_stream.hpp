// BitStream: single bits from a byte source, refilled eight bytes at a time. The base model reader
// walks its per-vertex blend-shape masks with it.
#pragma once

#include <array>
#include <cstdint>

#include "quarn-utils/byte_cursor.hpp"

namespace quarn {

class BitStream {
public:
    // msb_first false: the lowest bit of each byte comes first.
    BitStream(ByteCursor source, bool msb_first) : source_(std::move(source)), msb_first_(msb_first) {}

    // The next bit; unexpected end of data (no message) once the source is exhausted, and again
    // on every later call.
    IoResult<bool> read_bit();

private:
    ByteCursor source_;
    std::array<std::uint8_t, 8> buffer_{};
    std::uint64_t buffered_ = 0;
    std::uint64_t bit_position_ = 0;
    bool msb_first_;
};

}  // namespace quarn
