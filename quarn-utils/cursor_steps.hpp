// Steps the readers take over game data besides the plain reads of ByteCursor: moving over bytes
// they do not read, and picking fields out of a header taken in one checked read.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "quarn-utils/byte_cursor.hpp"

namespace quarn {

// Moves n bytes on (or back); the position may end up past the end, where the next read fails.
inline IoResult<void> skip(ByteCursor& cursor, std::int64_t n) {
    if (auto moved = cursor.skip(n); !moved) return std::unexpected(moved.error());
    return {};
}

// Moves to an absolute position; one beyond the signed range is an invalid seek.
inline IoResult<void> seek_to(ByteCursor& cursor, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(IoError::invalid_seek());
    }
    if (auto moved = cursor.seek(SeekFrom::Start, static_cast<std::int64_t>(position)); !moved) {
        return std::unexpected(moved.error());
    }
    return {};
}

// Steps over a sized string (u32 byte length, then the bytes) by its length alone: the bytes are
// neither read nor checked as UTF-8.
inline IoResult<void> skip_sized_string(ByteCursor& cursor) {
    auto length = cursor.read_u32();
    if (!length) return std::unexpected(length.error());
    return skip(cursor, *length);
}

// A field of a fixed-size header taken in one checked read (ByteCursor::read_view). The caller
// guarantees offset + sizeof(T) lies inside the header.
template <class T>
T header_field(std::span<const std::uint8_t> header, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::endian::native == std::endian::little, "fields are copied as stored");
    T value;
    std::memcpy(&value, header.data() + offset, sizeof(T));
    return value;
}

}  // namespace quarn
