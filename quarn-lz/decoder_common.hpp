// Pieces shared by the layers of the decoder: the result type, the fixed sizes of the stream
// format and small byte helpers. Internal to quarn-lz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quarn-lz/lz.hpp"

namespace quarn::lz {

template <typename T>
using Result = std::expected<T, Error>;

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::size_t BLOCK_SIZE = 0x40000;
inline constexpr std::size_t CHUNK_SIZE = 0x20000;
// The first LZ chunk of a stream starts with this many output bytes stored verbatim.
inline constexpr std::size_t INITIAL_VERBATIM = 8;
inline constexpr std::uint64_t INITIAL_DISTANCE = 8;
// Helper arrays of one chunk never need more than the vendor decoder's work area.
inline constexpr std::size_t WORK_AREA = 0x6C000;
// Decoded arrays keep this many readable bytes after their end, so copies may run 16 bytes wide
// and a run of short commands may read its literals before they are checked.
inline constexpr std::size_t READ_SLACK = 256;

inline std::uint32_t u16le(const std::uint8_t* p) { return p[0] | p[1] << 8; }
inline std::uint32_t u24le(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
inline std::uint32_t u24be(const std::uint8_t* p) { return p[0] << 16 | p[1] << 8 | p[2]; }

// Makes `buffer` hold `size` bytes plus the read slack; keeps its capacity between chunks.
inline std::uint8_t* reserve_decoded(std::vector<std::uint8_t>& buffer, std::size_t size) {
    if (buffer.size() < size + READ_SLACK) buffer.resize(size + READ_SLACK);
    return buffer.data();
}

}  // namespace quarn::lz
