/*
 * Hands out single bits from a ByteCursor. Up to eight bytes are copied into a local buffer at a
 * time, and the next refill happens only once every buffered bit has been used.
 */
#include "quarn-utils/bit_stream.hpp"

#include <algorithm>

namespace quarn {

IoResult<bool> BitStream::read_bit() {
    // Near the end of the source fewer than eight bytes are loaded, and buffered_ records how
    // many, so only those bits are handed out.
    if (bit_position_ >= 8 * buffered_) {
        const std::uint64_t count = std::min<std::uint64_t>(8, source_.remaining());
        auto bytes = source_.read_view(count);
        buffered_ = bytes ? count : 0;
        if (bytes) std::copy(bytes->begin(), bytes->end(), buffer_.begin());
        bit_position_ = 0;
    }
    // With the source empty, the refill loads 0 bytes, so this error repeats on every later call.
    if (buffered_ == 0) return std::unexpected(IoError{IoErrorKind::UnexpectedEof, {}});
    const std::uint8_t byte = buffer_[bit_position_ / 8];
    const unsigned k = bit_position_ % 8;
    // With msb_first, the byte 0x80 gives 1 first; otherwise it gives 1 last.
    const bool bit = msb_first_ ? ((byte >> (7 - k)) & 1) : ((byte >> k) & 1);
    ++bit_position_;
    return bit;
}

}  // namespace quarn
