// The one door to the decoder of the game's compressed blocks (archive entries, stream database
// blocks, blocks inside resources). Callers give the compressed bytes and a destination of the
// known raw size; a decode counts as done only when it fills the whole destination.
//
// Tests have no compressor, so a seam lets them put a stand-in decoder behind these calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "quarn-lz/lz.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

// Decodes `compressed` into `destination`, whose size is the expected raw size. Gives the count
// the decoder reports (at least 1). A failed decode, or one that fills fewer bytes than the
// destination holds, is ReadError::Decompression; the destination's contents are then undefined.
ReadResult<std::size_t> oodle_decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> destination);

// As oodle_decompress; takes the compressed buffer and releases it whatever the outcome.
ReadResult<std::size_t> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                               std::span<std::uint8_t> destination);

// The most raw bytes each kind of compressed game data may claim, far above anything the game
// stores. A larger claim fails before anything is allocated, as the out-of-memory error.
inline constexpr std::uint64_t MAX_ENTRY_RAW_SIZE = std::uint64_t{1} << 30;         // archive entries
inline constexpr std::uint64_t MAX_STREAM_BLOCK_RAW_SIZE = std::uint64_t{1} << 30;  // stream database blocks

// Decodes `compressed` into a new buffer of `raw_size` bytes. Refused before allocating: a raw size
// above `max_raw_size` (out of memory) and one no stream of this length can produce
// (Decompression; every 256 KiB of output costs a stream at least 6 bytes). The buffer is not
// zero-filled first: it grows as the stream decodes, so a raw size the data cannot back costs
// memory only as far as the data really decodes.
ReadResult<std::vector<std::uint8_t>> oodle_decode(std::span<const std::uint8_t> compressed, std::uint64_t raw_size,
                                                   std::uint64_t max_raw_size);

// As oodle_decode, for a reader of the data's first `wanted` bytes: the buffer holds the blocks that
// cover them, or all `raw_size` bytes, and the stream behind them is not decoded. Once `stop` is
// requested the decode gives up before its next block, as Decompression. Under a stand-in decoder
// the whole data is decoded, and no stop is seen.
ReadResult<std::vector<std::uint8_t>> oodle_decode_prefix(std::span<const std::uint8_t> compressed,
                                                          std::uint64_t raw_size, std::uint64_t max_raw_size,
                                                          std::uint64_t wanted, std::stop_token stop = {});

// As oodle_decode, for data read as text: decoded straight into the string, so a large text is
// held once, not as bytes and then again as text. The text is not checked.
ReadResult<std::string> oodle_decode_text(std::span<const std::uint8_t> compressed, std::uint64_t raw_size,
                                          std::uint64_t max_raw_size);

// As oodle_decode; takes the compressed buffer and releases it whatever the outcome.
ReadResult<std::vector<std::uint8_t>> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                                             std::uint64_t raw_size, std::uint64_t max_raw_size);

// The shape of a stand-in decoder for tests (that of quarn::lz::decompress).
using OodleDecoder = std::function<std::expected<std::size_t, quarn::lz::Error>(
    std::span<const std::uint8_t> compressed, std::span<std::uint8_t> destination)>;

// Puts `decoder` behind every decode of this process until the guard ends, then restores the one
// before (an empty one is quarn::lz). Under a stand-in, oodle_decode fills the whole buffer with
// zeros first. For tests only; install it before starting threads that decode.
class ScopedOodleDecoder {
public:
    explicit ScopedOodleDecoder(OodleDecoder decoder);
    ~ScopedOodleDecoder();
    ScopedOodleDecoder(const ScopedOodleDecoder&) = delete;
    ScopedOodleDecoder& operator=(const ScopedOodleDecoder&) = delete;

private:
    OodleDecoder previous_;
};

}  // namespace ombrel
