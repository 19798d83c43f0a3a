// Steps the readers take over game data besides the plain reads of ByteCursor: moving over bytes
// they do not read, reading one fixed-size header as a packed record, and picking fields out of
// packed data taken in one checked read.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

#include "quarn-utils/byte_cursor.hpp"
#include "quarn-utils/utf8.hpp"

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

// A sized string as ByteCursor::read_sized_string reads one, but seen where its bytes lie rather
// than copied out: the view is valid while the cursor's data lives. Errors: those of
// read_sized_string.
inline IoResult<std::string_view> read_sized_text_view(ByteCursor& cursor) {
    auto length = cursor.read_u32();
    if (!length) return std::unexpected(length.error());
    auto bytes = cursor.read_view(*length);
    if (!bytes) return std::unexpected(bytes.error());
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_valid_utf8(text)) return std::unexpected(IoError::invalid_data());
    return text;
}

// One fixed-size record: a packed layout of the format's fields, read whole in one checked read
// as ByteCursor::read_array reads one. Multi-byte fields are taken as stored, little-endian.
template <class Record>
IoResult<Record> read_record(ByteCursor& cursor) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(std::endian::native == std::endian::little, "records are copied as stored");
    auto bytes = cursor.read_view(sizeof(Record));
    if (!bytes) return std::unexpected(bytes.error());
    Record record;
    std::memcpy(&record, bytes->data(), sizeof(Record));
    return record;
}

// A field, or a packed record, at `offset` of bytes taken in one checked read (ByteCursor::read_view,
// or a stream of records). The caller guarantees offset + sizeof(T) lies inside the bytes.
template <class T>
T header_field(std::span<const std::uint8_t> header, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::endian::native == std::endian::little, "fields are copied as stored");
    T value;
    std::memcpy(&value, header.data() + offset, sizeof(T));
    return value;
}

}  // namespace quarn
