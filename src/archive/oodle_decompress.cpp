#include "src/archive/oodle_decompress.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace ombrel {
namespace {

// Output block size of the stream formats, and the fewest stream bytes one block can take: a
// 2-byte block header and a 4-byte memset quantum.
constexpr std::uint64_t BLOCK_SIZE = 0x40000;
constexpr std::uint64_t MIN_BYTES_PER_BLOCK = 6;

// Empty: quarn::lz.
OodleDecoder& installed_decoder() {
    static OodleDecoder decoder;
    return decoder;
}

// What every decode into a new buffer refuses before it allocates: a raw size above the cap (out of
// memory) and one no stream of this length can produce.
ReadResult<void> check_claim(std::span<const std::uint8_t> compressed, std::uint64_t raw_size,
                             std::uint64_t max_raw_size) {
    if (raw_size > max_raw_size) return std::unexpected(quarn::IoError::out_of_memory());
    const std::uint64_t blocks = raw_size / BLOCK_SIZE + (raw_size % BLOCK_SIZE != 0 ? 1 : 0);
    if (blocks > compressed.size() / MIN_BYTES_PER_BLOCK) return std::unexpected(ReadError::Decompression{});
    return {};
}

template <typename Decode>
auto refusing_bad_alloc(Decode decode) -> decltype(decode()) {
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        return std::unexpected(quarn::IoError::out_of_memory());
    } catch (const std::length_error&) {
        return std::unexpected(quarn::IoError::out_of_memory());
    }
}

}  // namespace

ReadResult<std::size_t> oodle_decompress(std::span<const std::uint8_t> compressed,
                                         std::span<std::uint8_t> destination) {
    const OodleDecoder& stand_in = installed_decoder();
    const auto count = stand_in ? stand_in(compressed, destination) : quarn::lz::decompress(compressed, destination);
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

ReadResult<std::vector<std::uint8_t>> oodle_decode(std::span<const std::uint8_t> compressed, std::uint64_t raw_size,
                                                   std::uint64_t max_raw_size) {
    return oodle_decode_prefix(compressed, raw_size, max_raw_size, raw_size);
}

ReadResult<std::vector<std::uint8_t>> oodle_decode_prefix(std::span<const std::uint8_t> compressed,
                                                          std::uint64_t raw_size, std::uint64_t max_raw_size,
                                                          std::uint64_t wanted, std::stop_token stop) {
    if (auto claim = check_claim(compressed, raw_size, max_raw_size); !claim) return std::unexpected(claim.error());
    return refusing_bad_alloc([&]() -> ReadResult<std::vector<std::uint8_t>> {
        std::vector<std::uint8_t> out;
        if (installed_decoder()) {
            out.resize(static_cast<std::size_t>(raw_size));
            if (auto decoded = oodle_decompress(compressed, out); !decoded) return std::unexpected(decoded.error());
            return out;
        }
        const auto size = static_cast<std::size_t>(raw_size);
        if (!quarn::lz::decompress_prefix(compressed, size, static_cast<std::size_t>(std::min(wanted, raw_size)), out,
                                          std::move(stop))) {
            return std::unexpected(ReadError::Decompression{});
        }
        return out;
    });
}

ReadResult<std::string> oodle_decode_text(std::span<const std::uint8_t> compressed, std::uint64_t raw_size,
                                          std::uint64_t max_raw_size) {
    if (auto claim = check_claim(compressed, raw_size, max_raw_size); !claim) return std::unexpected(claim.error());
    // oodle_decompress refuses a destination of no bytes; oodle_decode judges an empty stream.
    if (raw_size == 0) {
        auto empty = oodle_decode(compressed, 0, max_raw_size);
        if (!empty) return std::unexpected(empty.error());
        return std::string();
    }
    return refusing_bad_alloc([&]() -> ReadResult<std::string> {
        ReadResult<std::size_t> decoded = std::unexpected(ReadError::Decompression{});
        std::string text;
        // The string's pages are taken only as the decoder writes them, so a size the stream cannot
        // back costs no more than what it does decode.
        text.resize_and_overwrite(static_cast<std::size_t>(raw_size), [&](char* out, std::size_t size) {
            decoded = oodle_decompress(compressed, {reinterpret_cast<std::uint8_t*>(out), size});
            return decoded ? size : 0;
        });
        if (!decoded) return std::unexpected(decoded.error());
        return text;
    });
}

ReadResult<std::vector<std::uint8_t>> oodle_decompress_owned(std::vector<std::uint8_t> compressed,
                                                             std::uint64_t raw_size, std::uint64_t max_raw_size) {
    return oodle_decode(compressed, raw_size, max_raw_size);
}

ScopedOodleDecoder::ScopedOodleDecoder(OodleDecoder decoder)
    : previous_(std::exchange(installed_decoder(), std::move(decoder))) {}

ScopedOodleDecoder::~ScopedOodleDecoder() { installed_decoder() = std::move(previous_); }

}  // namespace ombrel
