// Room reserved up front from a count that may come from game data. The room is only a hint, so
// a count beyond any real asset does not get to size an allocation: past the ceiling nothing is
// reserved and the list grows as it is filled (which the data then has to back, element by element).
#pragma once

#include <cstdint>
#include <vector>

namespace quarn {

inline constexpr std::uint64_t MAX_RESERVED_BYTES = std::uint64_t{1} << 30;

template <class T>
void reserve_hint(std::vector<T>& list, std::uint64_t count, std::uint64_t bytes_each = sizeof(T)) {
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, bytes_each, &bytes) || bytes > MAX_RESERVED_BYTES) return;
    list.reserve(bytes / sizeof(T));
}

}  // namespace quarn
