// The LZ decoders of the three stream formats. Each turns one chunk payload into the output
// positions [c0, c1), with matches reaching back to any byte already written. Internal to quarn-lz.
#pragma once

#include <vector>

#include "quarn-lz/byte_array.hpp"
#include "quarn-lz/decoder_common.hpp"

namespace quarn::lz {

struct ChunkOutput {
    std::uint8_t* begin;  // position 0 of the whole output
    std::uint8_t* end;
    std::size_t c0;
    std::size_t c1;
};

// Buffers reused from chunk to chunk.
struct ChunkScratch {
    std::vector<std::uint8_t> literals;
    std::vector<std::uint8_t> commands;
    std::vector<std::uint8_t> offset_codes;
    std::vector<std::uint8_t> offset_low;
    std::vector<std::uint8_t> length_codes;
    std::vector<std::uint8_t> near_high;
    std::vector<std::uint8_t> near_low;
    std::vector<std::uint32_t> near_distances;
    std::vector<std::uint64_t> far_sources;
    std::vector<std::uint64_t> distances;
    std::vector<std::uint32_t> lengths;
    MultiArray literal_streams;
    MultiArray command_streams;
};

Result<void> decode_kraken_chunk(Bytes payload, unsigned mode, const ChunkOutput& out, ChunkScratch& scratch);
Result<void> decode_mermaid_chunk(Bytes payload, unsigned mode, const ChunkOutput& out, ChunkScratch& scratch);
Result<void> decode_leviathan_chunk(Bytes payload, unsigned mode, const ChunkOutput& out, ChunkScratch& scratch);

}  // namespace quarn::lz
