// Decoder for the compressed streams inside the game's archives, stream database, animations and
// key files (the Kraken, Mermaid, Selkie and Leviathan formats). It replaces the vendor's
// decompression kit, which we can neither install nor ship.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

namespace quarn::lz {

// Why a stream was refused; the bytes written to `out` by then are meaningless.
enum class Error {
    truncated,        // the stream ends before the data it announces
    bad_header,       // a block or chunk header holds values no encoder writes
    bad_entropy,      // an entropy-coded array cannot be decoded
    bad_command,      // a command stream copies from before the output start or past its end
    output_mismatch,  // the stream decodes to fewer or more bytes than the raw size
    stopped,          // the caller asked the decode to stop before it was done
};

std::string_view to_string(Error error);

// Decodes `compressed` into `out`, whose size is the known raw size (the stream does not store it).
// Yields out.size() on success; a stream that ends before filling `out`, or has bytes left after
// it, is a failure. Any input is safe: bad data gives an error, never a read or write outside the
// two spans. Keeps no state between calls, so threads may decode at the same time.
std::expected<std::size_t, Error> decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out);

// As decompress, into `out` made to hold `raw_size` bytes. It reserves them but grows block by block as
// the stream decodes, so a raw size the stream cannot back costs address space, not memory: on
// failure `out` holds at most one block past what decoded. May throw std::bad_alloc.
std::expected<std::size_t, Error> decompress_growing(std::span<const std::uint8_t> compressed, std::size_t raw_size,
                                                     std::vector<std::uint8_t>& out);

// As decompress_growing, for a reader that needs only the first `wanted` bytes: decoding stops at
// the end of the block that holds byte wanted - 1 (or at raw_size), so a prefix costs its own blocks
// and never those behind it, whose faults then go unseen. Yields out.size(), the bytes decoded.
// Once `stop` is requested, from any thread, it gives up before its next block: Error::stopped.
std::expected<std::size_t, Error> decompress_prefix(std::span<const std::uint8_t> compressed, std::size_t raw_size,
                                                    std::size_t wanted, std::vector<std::uint8_t>& out,
                                                    std::stop_token stop = {});

}  // namespace quarn::lz
