// ByteCursor: an owned block of game bytes with a read position, read with little-endian scalar,
// record-array and text reads. Every read checks what remains first: a short read moves the
// position to the end and fails with "failed to fill whole buffer"; no count from the data ever
// sizes an allocation before it has been checked against the bytes that remain.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <istream>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "quarn-utils/io_error.hpp"

namespace quarn {

enum class SeekFrom { Start, Current, End };

class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

    std::span<const std::uint8_t> data() const { return data_; }
    std::uint64_t length() const { return data_.size(); }
    std::uint64_t position() const { return position_; }
    std::uint64_t remaining() const { return length() - std::min(position_, length()); }
    std::vector<std::uint8_t> into_data() && { return std::move(data_); }

    IoResult<std::uint8_t> read_u8() { return read_scalar<std::uint8_t>(); }
    IoResult<std::uint16_t> read_u16() { return read_scalar<std::uint16_t>(); }
    IoResult<std::uint32_t> read_u32() { return read_scalar<std::uint32_t>(); }
    IoResult<std::uint64_t> read_u64() { return read_scalar<std::uint64_t>(); }
    IoResult<std::int16_t> read_i16() { return read_scalar<std::int16_t>(); }
    IoResult<std::int32_t> read_i32() { return read_scalar<std::int32_t>(); }
    IoResult<float> read_f32() { return read_scalar<float>(); }

    // Exactly n bytes.
    IoResult<std::vector<std::uint8_t>> read_bytes(std::uint64_t n);
    // The next n bytes without copying; valid while the cursor lives.
    IoResult<std::span<const std::uint8_t>> read_view(std::uint64_t n);

    // Any position not below 0 and not overflowing is accepted, also past the end.
    IoResult<std::uint64_t> seek(SeekFrom from, std::int64_t offset);
    IoResult<std::uint64_t> skip(std::int64_t n) { return seek(SeekFrom::Current, n); }

    // count consecutive fixed-size records, copied in one block. The records are plain layouts
    // whose fields are little-endian in the data (so any multi-byte field is read as stored).
    template <class Record>
    IoResult<std::vector<Record>> read_array(std::uint64_t count);

    // A u32 byte length followed by that many UTF-8 bytes.
    IoResult<std::string> read_sized_string();
    // UTF-8 bytes up to a 0 byte, which is consumed.
    IoResult<std::string> read_null_string();

private:
    template <class T>
    IoResult<T> read_scalar();
    IoResult<const std::uint8_t*> take(std::uint64_t n);

    std::vector<std::uint8_t> data_;
    std::uint64_t position_ = 0;
};

// The stream form of the zero-terminated text read: one byte at a time from a buffered stream.
IoResult<std::string> read_null_string(std::istream& stream);

template <class T>
IoResult<T> ByteCursor::read_scalar() {
    static_assert(std::is_trivially_copyable_v<T>);
    auto bytes = take(sizeof(T));
    if (!bytes) return std::unexpected(bytes.error());
    T value;
    std::memcpy(&value, *bytes, sizeof(T));
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        if constexpr (std::is_integral_v<T>) {
            value = std::byteswap(value);
        } else {
            static_assert(sizeof(T) == 4);
            value = std::bit_cast<T>(std::byteswap(std::bit_cast<std::uint32_t>(value)));
        }
    }
    return value;
}

template <class Record>
IoResult<std::vector<Record>> ByteCursor::read_array(std::uint64_t count) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(std::endian::native == std::endian::little, "record arrays are copied as stored");
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(count, sizeof(Record), &needed)) {
        return std::unexpected(IoError::out_of_memory());
    }
    auto bytes = take(needed);
    if (!bytes) return std::unexpected(bytes.error());
    std::vector<Record> records(count);
    if (needed != 0) std::memcpy(records.data(), *bytes, needed);
    return records;
}

}  // namespace quarn
