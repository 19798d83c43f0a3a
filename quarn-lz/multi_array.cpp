// Multi-arrays: one encoding split into several output arrays, either stored one after another or
// assembled from source arrays by a recipe of (source, length) pieces.
#include <cstring>

#include "quarn-lz/bit_reader.hpp"
#include "quarn-lz/byte_array.hpp"

namespace quarn::lz {

namespace {

// The first byte must have this bit set.
constexpr std::uint8_t MULTI_FLAG = 0x80;
// Low six bits of the first byte count the source arrays; zero selects the form whose outputs are
// stored one after another.
constexpr std::uint8_t SOURCE_COUNT_MASK = 0x3F;
// Set in the little-endian word after the sources when each index byte also carries its length
// exponent in its high nibble; the word's low 14 bits give the bit region's size.
constexpr std::uint32_t PACKED_INDEX_FLAG = 0x8000;
constexpr std::uint32_t BIT_REGION_MASK = 0x3FFF;
// Caps an exponent from the separate exponent array, so a piece is at most 2^16 + 65535 = 2^17 - 1
// bytes.
constexpr unsigned MAX_LENGTH_BITS = 16;
constexpr unsigned MAX_SOURCES = SOURCE_COUNT_MASK;

Result<std::size_t> fail() { return std::unexpected(Error::bad_entropy); }

// Grows the output with reserve_decoded before copying, and advances the running total that
// callers record as output bounds.
void append(MultiArray& out, std::size_t& total, const std::uint8_t* bytes, std::size_t n) {
    reserve_decoded(out.bytes, total + n);
    std::memcpy(out.bytes.data() + total, bytes, n);
    total += n;
}

// Each output is a complete array decoded in turn from just after the flag byte, and passing
// capacity - total keeps all outputs together within capacity. Returns the bytes consumed, the
// flag byte included.
Result<std::size_t> decode_direct(Bytes in, std::size_t outputs, std::size_t capacity, MultiArray& out,
                                  ArrayBudget& budget, int depth) {
    std::vector<std::uint8_t> part;
    std::size_t pos = 1;
    std::size_t total = 0;
    reserve_decoded(out.bytes, 0);
    for (std::size_t k = 0; k < outputs; ++k) {
        auto decoded = decode_array(in.subspan(pos), capacity - total, part, budget, depth + 1);
        if (!decoded) return std::unexpected(decoded.error());
        append(out, total, part.data(), decoded->size);
        out.bounds[k + 1] = total;
        pos += decoded->consumed;
    }
    return pos;
}

}  // namespace

Result<std::size_t> decode_multi_array(Bytes in, std::size_t outputs, std::size_t capacity, MultiArray& out,
                                       ArrayBudget& budget, int depth) {
    if (depth > MAX_NESTING) return fail();
    if (in.size() < 4 || !(in[0] & MULTI_FLAG)) return fail();
    out.bounds[0] = 0;
    const unsigned source_count = in[0] & SOURCE_COUNT_MASK;
    if (source_count == 0) return decode_direct(in, outputs, capacity, out, budget, depth);

    std::array<std::vector<std::uint8_t>, MAX_SOURCES> sources;
    std::array<std::size_t, MAX_SOURCES> source_size{};
    std::size_t pos = 1;
    std::size_t total_sources = 0;
    for (unsigned i = 0; i < source_count; ++i) {
        // Sources are decoded first, and together they may take at most WORK_AREA bytes.
        auto decoded = decode_array(in.subspan(pos), WORK_AREA - total_sources, sources[i], budget, depth + 1);
        if (!decoded) return std::unexpected(decoded.error());
        source_size[i] = decoded->size;
        total_sources += decoded->size;
        pos += decoded->consumed;
    }
    // The final checks make every source byte be copied out exactly once, so the output's size
    // equals total_sources.
    if (total_sources > capacity) return fail();

    // Two bytes for the format word and at least one for the index array.
    if (in.size() - pos < 3) return std::unexpected(Error::truncated);
    const std::uint32_t q = u16le(in.data() + pos);
    pos += 2;
    const bool packed = q & PACKED_INDEX_FLAG;
    const std::size_t region_size = q & BIT_REGION_MASK;
    // The index array's header is read ahead for its decoded size, which is checked and then used
    // as the capacity for decoding it.
    auto index_header = read_array_header(in.subspan(pos));
    if (!index_header) return std::unexpected(index_header.error());
    const std::size_t index_count = index_header->decoded_size;
    // Exactly outputs entries are zero terminators and each other entry has a length, so one
    // output with index {1, 2, 1, 0} has three lengths.
    if (index_count > total_sources || index_count <= outputs) return fail();
    std::size_t length_count = index_count - outputs;

    std::vector<std::uint8_t> index;
    std::vector<std::uint8_t> length_bits;
    auto decoded = decode_array(in.subspan(pos), index_count, index, budget, depth + 1);
    if (!decoded) return std::unexpected(decoded.error());
    if (decoded->size != index_count) return fail();
    pos += decoded->consumed;
    // Packed form: 0x22 means source 2 with exponent 2. Terminators carry an exponent too, so
    // every entry has a length; a nibble never exceeds 15, so no exponent check is needed.
    if (packed) {
        length_count = index_count;
        length_bits.resize(index_count);
        for (std::size_t j = 0; j < index_count; ++j) {
            length_bits[j] = index[j] >> 4;
            index[j] &= 15;
        }
    } else {
        decoded = decode_array(in.subspan(pos), length_count, length_bits, budget, depth + 1);
        if (!decoded) return std::unexpected(decoded.error());
        if (decoded->size != length_count) return fail();
        pos += decoded->consumed;
        for (std::size_t j = 0; j < length_count; ++j)
            if (length_bits[j] > MAX_LENGTH_BITS) return fail();
    }

    if (in.size() - pos < region_size) return std::unexpected(Error::truncated);
    MsbForward forward(in.data() + pos, region_size);
    MsbBackward backward(in.data() + pos, region_size);
    std::vector<std::uint32_t> lengths(length_count);
    for (std::size_t j = 0; j < length_count; ++j) {
        const unsigned n = length_bits[j];
        // A length is 2^n plus n raw bits, even entries from the region's front and odd ones from
        // its back; exponents 1, 2, 1 with bits 0, 01, 1 give 2, 5, 3.
        lengths[j] = (1u << n) + ((j & 1) ? backward.read(n) : forward.read(n));
    }
    // The two ends may leave bytes unused between them but must not overlap.
    if (forward.consumed_bytes() + backward.consumed_bytes() > region_size) return fail();
    pos += region_size;
    // Every output ends with a terminator, so the index must too; index_count is at least 1 here.
    if (index[index_count - 1] != 0) return fail();

    // Each source is read front to back by its own cursor: pieces from sources 1, 2, 1 of "hello"
    // and "world" with lengths 2, 5, 3 give "heworldllo".
    std::array<std::size_t, MAX_SOURCES> source_pos{};
    std::size_t next_index = 0;
    std::size_t next_length = 0;
    std::size_t total = 0;
    reserve_decoded(out.bytes, total_sources);
    for (std::size_t k = 0; k < outputs; ++k) {
        for (;;) {
            if (next_index == index_count) return fail();
            const unsigned x = index[next_index++];
            if (x == 0) {
                // The packed form's terminator length is skipped so lengths stay aligned with
                // entries.
                if (packed) ++next_length;
                break;
            }
            // Entry x names source x - 1.
            if (x > source_count || next_length >= length_count) return fail();
            const std::size_t n = lengths[next_length++];
            const unsigned s = x - 1;
            if (n > source_size[s] - source_pos[s] || n > capacity - total) return fail();
            std::memcpy(out.bytes.data() + total, sources[s].data() + source_pos[s], n);
            source_pos[s] += n;
            total += n;
        }
        out.bounds[k + 1] = total;
    }
    // Every entry, every length and every source byte must be used.
    if (next_index != index_count || next_length != length_count) return fail();
    for (unsigned s = 0; s < source_count; ++s)
        if (source_pos[s] != source_size[s]) return fail();
    return pos;
}

}  // namespace quarn::lz
