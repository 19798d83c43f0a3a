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
#include <vector>

#include "quarn-lz/lz.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

// Decodes `compressed` into `destination`, whose size is the expected raw size. Gives the count
// the decoder reports (at least 1). A failed decode, or one that fills fewer bytes than the
// destination holds, is ReadError::Decompression; the destination's contents are then undefined.
ReadResult<std::size_t> oodle_decompress(std::span<const std::uint8_t> compressed,
                                         std::span<std::uint8_t> destination);

// As oodle_decompress; takes the compressed buffer and releases it whatever the outcome.
ReadResult<std::size_t> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                               std::span<std::uint8_t> destination);

// As above, into a new zero-filled buffer of `raw_size` bytes made with decode_buffer.
ReadResult<std::vector<std::uint8_t>> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                                             std::uint64_t raw_size);

// A zero-filled buffer of `raw_size` bytes to decode `compressed_size` bytes into. The raw size
// comes from game data, so it is refused (ReadError::Decompression) when no compressed stream of
// that length can produce that much: every 256 KiB of output costs the stream at least 6 bytes.
// An allocation that fails anyway is the out-of-memory input/output error.
ReadResult<std::vector<std::uint8_t>> decode_buffer(std::uint64_t raw_size, std::uint64_t compressed_size);

// The shape of the decoder behind the calls above: quarn::lz::decompress.
using OodleDecoder = std::function<std::expected<std::size_t, quarn::lz::Error>(
    std::span<const std::uint8_t> compressed, std::span<std::uint8_t> destination)>;

// Puts `decoder` behind every decode of this process until the guard ends, then restores the one
// before. For tests only; install it before starting threads that decode.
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
