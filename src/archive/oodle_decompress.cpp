#include "src/archive/oodle_decompress.hpp"

#include <new>
#include <utility>

namespace ombrel {
namespace {

// Output block size of the stream formats, and the fewest stream bytes one block can take: a
// 2-byte block header and a 4-byte memset quantum.
constexpr std::uint64_t kBlockSize = 0x40000;
constexpr std::uint64_t kMinBytesPerBlock = 6;

OodleDecoder& installed_decoder() {
    static OodleDecoder decoder = quarn::lz::decompress;
    return decoder;
}

}  // namespace

ReadResult<std::size_t> oodle_decompress(std::span<const std::uint8_t> compressed,
                                         std::span<std::uint8_t> destination) {
    const auto count = installed_decoder()(compressed, destination);
    // A short decode would leave zeros posing as data: it is a failure, not a success.
    if (!count || *count == 0 || *count != destination.size()) {
        return std::unexpected(ReadError::Decompression{});
    }
    return *count;
}

ReadResult<std::size_t> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                               std::span<std::uint8_t> destination) {
    return oodle_decompress(compressed, destination);
}

ReadResult<std::vector<std::uint8_t>> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                                             std::uint64_t raw_size) {
    auto destination = decode_buffer(raw_size, compressed.size());
    if (!destination) return destination;
    auto decoded = oodle_decompress_owned(std::move(compressed), *destination);
    if (!decoded) return std::unexpected(decoded.error());
    return destination;
}

ReadResult<std::vector<std::uint8_t>> decode_buffer(std::uint64_t raw_size, std::uint64_t compressed_size) {
    const std::uint64_t blocks = raw_size / kBlockSize + (raw_size % kBlockSize != 0 ? 1 : 0);
    if (blocks > compressed_size / kMinBytesPerBlock) return std::unexpected(ReadError::Decompression{});
    if (raw_size > std::vector<std::uint8_t>().max_size()) {
        return std::unexpected(quarn::IoError::out_of_memory());
    }
    try {
        return std::vector<std::uint8_t>(static_cast<std::size_t>(raw_size));
    } catch (const std::bad_alloc&) {
        return std::unexpected(quarn::IoError::out_of_memory());
    }
}

ScopedOodleDecoder::ScopedOodleDecoder(OodleDecoder decoder)
    : previous_(std::exchange(installed_decoder(), std::move(decoder))) {}

ScopedOodleDecoder::~ScopedOodleDecoder() { installed_decoder() = std::move(previous_); }

}  // namespace ombrel
