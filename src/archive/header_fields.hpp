// Fields of a fixed-size header that was taken in one checked read (ByteCursor::read_view) and is
// then picked apart by offset. The caller guarantees offset + sizeof(T) lies inside the view.
#pragma once

#include <bit>
#include <cstring>
#include <span>
#include <type_traits>

namespace ombrel {

template <class T>
T header_field(std::span<const std::uint8_t> header, std::size_t offset) {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::endian::native == std::endian::little, "fields are copied as stored");
    T value;
    std::memcpy(&value, header.data() + offset, sizeof(T));
    return value;
}

}  // namespace ombrel
