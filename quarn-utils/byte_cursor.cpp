/*
 * Reads from an in-memory byte span at a position that may go past the end through seek. take
 * checks the length and advances, and the read and string functions build on it. A read that runs
 * out of data moves the position to the end, so later reads fail too.
 */
#include "quarn-utils/byte_cursor.hpp"

#include <algorithm>
#include <limits>

#include "quarn-utils/utf8.hpp"

namespace quarn {

IoResult<const std::uint8_t*> ByteCursor::take(std::uint64_t n) {
    // Only bytes actually present can be read; a short read consumes all that is left.
    if (remaining() < n) {
        position_ = length();
        return std::unexpected(IoError::unexpected_eof());
    }
    // A read of 0 bytes may happen past the end; the pointer must still stay within the data.
    const std::uint8_t* start = data_.data() + std::min(position_, length());
    position_ += n;
    return start;
}

IoResult<std::vector<std::uint8_t>> ByteCursor::read_bytes(std::uint64_t n) {
    auto bytes = take(n);
    if (!bytes) return std::unexpected(bytes.error());
    return std::vector<std::uint8_t>(*bytes, *bytes + n);
}

IoResult<std::span<const std::uint8_t>> ByteCursor::read_view(std::uint64_t n) {
    auto bytes = take(n);
    if (!bytes) return std::unexpected(bytes.error());
    return std::span<const std::uint8_t>(*bytes, n);
}

// Seeking past the end is allowed; only a result outside 0..2^64-1 is refused. The negative branch
// subtracts -(offset+1)+1, so even INT64_MIN is negated without overflow. For example, base 5 with
// offset -6 underflows and is refused.
IoResult<std::uint64_t> ByteCursor::seek(SeekFrom from, std::int64_t offset) {
    std::uint64_t base = 0;
    if (from == SeekFrom::Current) base = position_;
    if (from == SeekFrom::End) base = length();
    std::uint64_t target = 0;
    bool overflow = offset >= 0 ? __builtin_add_overflow(base, static_cast<std::uint64_t>(offset), &target)
                                : __builtin_sub_overflow(base, static_cast<std::uint64_t>(-(offset + 1)) + 1, &target);
    if (overflow) return std::unexpected(IoError::invalid_seek());
    position_ = target;
    return position_;
}

// A u32 byte count comes first, then the bytes. Bytes that are not valid UTF-8 are reported as
// invalid data after they have been consumed.
IoResult<std::string> ByteCursor::read_sized_string() {
    auto length = read_u32();
    if (!length) return std::unexpected(length.error());
    auto bytes = take(*length);
    if (!bytes) return std::unexpected(bytes.error());
    std::string text(reinterpret_cast<const char*>(*bytes), *length);
    if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_data());
    return text;
}

IoResult<std::string> ByteCursor::read_null_string() {
    const std::uint64_t start = std::min(position_, length());
    const auto* begin = data_.data() + start;
    // memchr searches only the bytes left, which is none once the position is at or past the end.
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(begin, 0, length() - start));
    if (zero == nullptr) {
        position_ = length();
        return std::unexpected(IoError::unexpected_eof());
    }
    std::string text(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(zero - begin));
    // The position moves past the terminating 0 even when the text then fails the UTF-8 check.
    position_ = start + text.size() + 1;
    if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_data());
    return text;
}

// Reads bytes from a stream up to a 0 byte. A stream in a bad state reports a read error, while a
// plain end of data reports an unexpected end.
IoResult<std::string> read_null_string(std::istream& stream) {
    std::string text;
    text.reserve(256);
    for (;;) {
        const int byte = stream.get();
        if (byte == std::char_traits<char>::eof()) {
            if (stream.bad()) return std::unexpected(IoError{IoErrorKind::Other, "read error"});
            return std::unexpected(IoError::unexpected_eof());
        }
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_data());
    return text;
}

}  // namespace quarn
