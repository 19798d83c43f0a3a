// Stream framing: 256 KiB blocks, each stored, filled with one byte, or a quantum of 128 KiB
// chunks that are raw, entropy-only or LZ-coded by the block's format.
#include "quarn-lz/lz.hpp"

#include <algorithm>
#include <cstring>

#include "quarn-lz/byte_array.hpp"
#include "quarn-lz/decoder_common.hpp"
#include "quarn-lz/lz_chunk.hpp"

namespace quarn::lz {

namespace {

// Block header.
constexpr std::uint8_t BLOCK_MAGIC_MASK = 0x3F;  // low nibble 0xC, bits 4-5 zero
constexpr std::uint8_t BLOCK_MAGIC = 0x0C;
constexpr std::uint8_t BLOCK_UNCOMPRESSED = 0x40;
// The format is the second header byte's low seven bits; its top bit is BLOCK_CHECKSUMS, so a
// format byte with checksums still matches here.
constexpr std::uint8_t BLOCK_DECODER_MASK = 0x7F;
constexpr std::uint8_t BLOCK_CHECKSUMS = 0x80;

enum class Format : std::uint8_t { kraken = 6, mermaid = 10, leviathan = 12 };

// Quantum header.
constexpr std::uint32_t QUANTUM_SIZE_MASK = 0x3FFFF;
// When a quantum's 18-bit size field is all ones, the two bits above it must equal this: the block
// is then one repeated byte that follows the header.
constexpr std::uint32_t QUANTUM_MEMSET = 1;
constexpr std::size_t CHECKSUM_SIZE = 3;

// Chunk header.
constexpr std::uint32_t CHUNK_LZ_FLAG = 0x800000;
// In a chunk's 24-bit header, bits 0-18 give the LZ payload size, bits 19-22 the mode and bit 23
// CHUNK_LZ_FLAG.
constexpr std::uint32_t CHUNK_PAYLOAD_MASK = 0x7FFFF;
constexpr std::size_t CHUNK_MIN_BYTES = 4;

// decode_block has already refused any other format, so the fallback error is reached only through
// a cast value outside the enum.
Result<void> decode_chunk(Format format, const ChunkReader& in, unsigned mode, const ChunkOutput& out,
                          ChunkScratch& s) {
    switch (format) {
        case Format::kraken: return decode_kraken_chunk(in, mode, out, s);
        case Format::mermaid: return decode_mermaid_chunk(in, mode, out, s);
        case Format::leviathan: return decode_leviathan_chunk(in, mode, out, s);
    }
    return std::unexpected(Error::bad_header);
}

// Decodes the compressed quantum `data` into out[b0, b1); it must use `data` exactly. The input
// around it is readable up to `input_end`.
Result<void> decode_quantum(Format format, Bytes data, const std::uint8_t* input_end, std::span<std::uint8_t> out,
                            std::size_t b0, std::size_t b1, ChunkScratch& s) {
    std::size_t pos = 0;
    // Splits [b0, b1) into CHUNK_SIZE pieces; for example, with 128 KiB chunks a 200000-byte block
    // gives [0, 131072) and [131072, 200000).
    for (std::size_t c0 = b0; c0 < b1;) {
        const std::size_t c1 = std::min(c0 + CHUNK_SIZE, b1);
        if (data.size() - pos < CHUNK_MIN_BYTES) return std::unexpected(Error::truncated);
        const std::uint32_t h = u24be(data.data() + pos);
        // Without the LZ flag, the header belongs to decode_array, which reads it itself; the
        // chunk must decode to exactly its length, and pos moves by the bytes it consumed.
        if (!(h & CHUNK_LZ_FLAG)) {
            ArrayBudget budget;
            auto decoded = decode_array(data.subspan(pos), c1 - c0, s.literals, budget);
            if (!decoded) return std::unexpected(decoded.error());
            if (decoded->size != c1 - c0) return std::unexpected(Error::output_mismatch);
            std::memcpy(out.data() + c0, s.literals.data(), decoded->size);
            pos += decoded->consumed;
        } else {
            const std::size_t size = h & CHUNK_PAYLOAD_MASK;
            const unsigned mode = (h >> 19) & 0xF;
            pos += 3;
            if (data.size() - pos < size) return std::unexpected(Error::truncated);
            const Bytes payload = data.subspan(pos, size);
            // A payload shorter than the chunk is LZ-coded; one of equal size with mode 0 is
            // stored verbatim; a larger payload, or an equal one with a nonzero mode, is refused.
            if (size < c1 - c0) {
                // ChunkReader::start copies INITIAL_VERBATIM bytes at output position 0, so the
                // stream's first chunk must be at least that long.
                if (c0 == 0 && c1 < INITIAL_VERBATIM) return std::unexpected(Error::bad_header);
                // The target spans the whole output, so matches can reach back into earlier chunks
                // and blocks.
                const ChunkOutput target{out.data(), out.data() + out.size(), c0, c1};
                if (auto ok = decode_chunk(format, ChunkReader{payload, input_end}, mode, target, s); !ok) return ok;
            } else if (size > c1 - c0 || mode != 0) {
                return std::unexpected(Error::bad_header);
            } else {
                std::memcpy(out.data() + c0, payload.data(), size);
            }
            pos += size;
        }
        c0 = c1;
    }
    // The chunks must use every byte of the quantum, with none left after the last chunk.
    if (pos != data.size()) return std::unexpected(Error::output_mismatch);
    return {};
}

// Decodes block [b0, b1) from compressed[in, ...) and moves `in` past it; `out` holds at least b1
// bytes, and the bytes before b0 are the output so far.
Result<void> decode_block(Bytes compressed, std::size_t& in, std::span<std::uint8_t> out, std::size_t b0,
                          std::size_t b1, ChunkScratch& scratch) {
    const std::size_t size = b1 - b0;
    if (compressed.size() - in < 2) return std::unexpected(Error::truncated);
    const std::uint8_t h0 = compressed[in];
    const std::uint8_t h1 = compressed[in + 1];
    in += 2;
    // The masked bits of the first header byte must match BLOCK_MAGIC; bit 6 is BLOCK_UNCOMPRESSED
    // and bit 7 is not tested.
    if ((h0 & BLOCK_MAGIC_MASK) != BLOCK_MAGIC) return std::unexpected(Error::bad_header);
    const auto format = static_cast<Format>(h1 & BLOCK_DECODER_MASK);
    if (format != Format::kraken && format != Format::mermaid && format != Format::leviathan)
        return std::unexpected(Error::bad_header);

    // A stored block is followed directly by its raw bytes, with no quantum header.
    if (h0 & BLOCK_UNCOMPRESSED) {
        if (compressed.size() - in < size) return std::unexpected(Error::truncated);
        std::memcpy(out.data() + b0, compressed.data() + in, size);
        in += size;
        return {};
    }
    if (compressed.size() - in < 3) return std::unexpected(Error::truncated);
    const std::uint32_t v = u24be(compressed.data() + in);
    in += 3;
    if ((v & QUANTUM_SIZE_MASK) == QUANTUM_SIZE_MASK) {
        if ((v >> 18) != QUANTUM_MEMSET) return std::unexpected(Error::bad_header);
        if (compressed.size() - in < 1) return std::unexpected(Error::truncated);
        std::memset(out.data() + b0, compressed[in], size);
        in += 1;
        return {};
    }
    // The field stores the size minus one: a field of 0x1FFFF gives 131072 bytes.
    const std::size_t quantum = (v & QUANTUM_SIZE_MASK) + 1;
    if (h1 & BLOCK_CHECKSUMS) {
        // The checksum algorithm is unknown; the field is skipped.
        if (compressed.size() - in < CHECKSUM_SIZE) return std::unexpected(Error::truncated);
        in += CHECKSUM_SIZE;
    }
    if (compressed.size() - in < quantum) return std::unexpected(Error::truncated);
    // A quantum as long as its block holds the block's bytes unchanged; a longer one cannot be
    // valid.
    if (quantum > size) return std::unexpected(Error::bad_header);
    const Bytes data = compressed.subspan(in, quantum);
    if (quantum == size) {
        std::memcpy(out.data() + b0, data.data(), size);
    } else if (auto ok = decode_quantum(format, data, compressed.data() + compressed.size(), out, b0, b1, scratch);
               !ok) {
        return ok;
    }
    in += quantum;
    return {};
}

// Decodes the blocks of a `raw_size` byte stream that cover its first `wanted` bytes, unless `stop`
// is requested first; reach(b1) gives the output with room up to b1. Only a whole stream must use up
// `compressed`.
template <typename Reach>
std::expected<std::size_t, Error> decode_stream(Bytes compressed, std::size_t raw_size, std::size_t wanted, Reach reach,
                                                const std::stop_token& stop = {}) {
    ChunkScratch scratch;
    std::size_t in = 0;
    std::size_t b0 = 0;
    // A wanted count beyond raw_size is capped, so a whole stream decodes every block.
    while (b0 < std::min(wanted, raw_size)) {
        if (stop.stop_requested()) return std::unexpected(Error::stopped);
        // Blocks are BLOCK_SIZE long except the last; with 256 KiB blocks, a 600000-byte stream
        // gives [0, 262144), [262144, 524288) and [524288, 600000).
        const std::size_t b1 = std::min(b0 + BLOCK_SIZE, raw_size);
        // reach is called again for each block because a growing vector may move, which would
        // leave an earlier span dangling.
        if (auto ok = decode_block(compressed, in, reach(b1), b0, b1, scratch); !ok) return std::unexpected(ok.error());
        b0 = b1;
    }
    // Input left over is an error only when the stream has decoded to its end; a prefix decode
    // stops partway through the input.
    if (b0 == raw_size && in != compressed.size()) return std::unexpected(Error::output_mismatch);
    return b0;
}

}  // namespace

std::string_view to_string(Error error) {
    switch (error) {
        case Error::truncated: return "compressed stream truncated";
        case Error::bad_header: return "invalid block header";
        case Error::bad_entropy: return "invalid entropy-coded data";
        case Error::bad_command: return "invalid copy command";
        case Error::output_mismatch: return "decoded size differs from raw size";
        case Error::stopped: return "decoding stopped";
    }
    return "unknown decompression error";
}

std::expected<std::size_t, Error> decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) {
    return decode_stream(compressed, out.size(), out.size(), [out](std::size_t) { return out; });
}

std::expected<std::size_t, Error> decompress_growing(std::span<const std::uint8_t> compressed, std::size_t raw_size,
                                                     std::vector<std::uint8_t>& out) {
    return decompress_prefix(compressed, raw_size, raw_size, out);
}

std::expected<std::size_t, Error> decompress_prefix(std::span<const std::uint8_t> compressed, std::size_t raw_size,
                                                    std::size_t wanted, std::vector<std::uint8_t>& out,
                                                    std::stop_token stop) {
    // Decoding stops at the first block boundary at or past wanted, so this rounds up to that
    // point: with wanted 300000, raw 1000000 and 262144-byte blocks, it reserves 524288. Testing
    // wanted >= raw_size first keeps wanted + BLOCK_SIZE - 1 from overflowing for a very large
    // wanted.
    const std::size_t covered =
        wanted >= raw_size ? raw_size : std::min(raw_size, (wanted + BLOCK_SIZE - 1) / BLOCK_SIZE * BLOCK_SIZE);
    out.clear();
    out.reserve(covered);
    return decode_stream(
        compressed, raw_size, wanted,
        [&out](std::size_t b1) {
            // resize keeps the bytes already decoded, which later matches read, and zero-fills the
            // new block's room.
            out.resize(b1);
            return std::span(out);
        },
        stop);
}

}  // namespace quarn::lz
