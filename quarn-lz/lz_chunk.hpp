// The LZ decoders of the three stream formats. Each turns one chunk payload into the output
// positions [c0, c1), with matches reaching back to any byte already written. Internal to quarn-lz.
#pragma once

#include <cstring>
#include <optional>
#include <vector>

#include "quarn-lz/byte_array.hpp"
#include "quarn-lz/decoder_common.hpp"
#include "quarn-lz/offset_bits.hpp"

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
    std::vector<const std::uint8_t*> far_sources;
    std::vector<std::uint64_t> distances;
    std::vector<std::uint32_t> lengths;
    MultiArray literal_streams;
    MultiArray command_streams;
};

// A chunk payload read front to back, its arrays decoded under one work budget. The first chunk of
// a stream starts with `initial_verbatim` bytes that are copied as they stand. The compressed input
// stays readable up to `readable_end`, so stored arrays well inside it are used where they stand.
struct ChunkReader {
    Bytes payload;
    const std::uint8_t* readable_end;
    std::size_t pos = 0;
    ArrayBudget budget{};

    // Copies the leading bytes when the chunk starts the output; gives the first output position
    // left to decode. The caller has checked that the payload holds them.
    std::size_t start(const ChunkOutput& out) {
        if (out.c0 != 0) return out.c0;
        std::memcpy(out.begin, payload.data(), INITIAL_VERBATIM);
        pos = INITIAL_VERBATIM;
        return INITIAL_VERBATIM;
    }

    // The next entropy-coded array, at most `capacity` bytes, decoded into `storage`.
    Result<Bytes> next_array(std::size_t capacity, std::vector<std::uint8_t>& storage) {
        auto decoded = view_array(payload.subspan(pos), readable_end, capacity, storage, budget);
        if (!decoded) return std::unexpected(decoded.error());
        pos += decoded->consumed;
        return decoded->bytes;
    }
};

// What Kraken and Leviathan store before their offset bit stream: an optional scale byte (high bit
// set), the offset codes, their low bits when the scale is 2 or more, and the length codes. The
// caller has checked that a byte remains at the reader's position. Without a low-bit capacity the
// low bits may be at most as many as the offset codes.
inline Result<OffsetCodes> read_offset_codes(ChunkReader& in, ChunkScratch& s, std::size_t offset_capacity,
                                             std::optional<std::size_t> low_capacity, std::size_t length_capacity) {
    OffsetCodes codes;
    if (in.payload[in.pos] & 0x80) {
        codes.scale = in.payload[in.pos] - 127u;
        ++in.pos;
    }
    auto offset_codes = in.next_array(offset_capacity, s.offset_codes);
    if (!offset_codes) return std::unexpected(offset_codes.error());
    codes.codes = *offset_codes;
    if (codes.scale >= 2) {
        auto low = in.next_array(low_capacity.value_or(offset_codes->size()), s.offset_low);
        if (!low) return std::unexpected(low.error());
        if (low->size() != offset_codes->size()) return std::unexpected(Error::bad_header);
        codes.low_bits = *low;
    }
    auto length_codes = in.next_array(length_capacity, s.length_codes);
    if (!length_codes) return std::unexpected(length_codes.error());
    codes.length_codes = *length_codes;
    return codes;
}

Result<void> decode_kraken_chunk(ChunkReader in, unsigned mode, const ChunkOutput& out, ChunkScratch& scratch);
Result<void> decode_mermaid_chunk(ChunkReader in, unsigned mode, const ChunkOutput& out, ChunkScratch& scratch);
Result<void> decode_leviathan_chunk(ChunkReader in, unsigned mode, const ChunkOutput& out, ChunkScratch& scratch);

}  // namespace quarn::lz
