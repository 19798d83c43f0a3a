// Tiny builders for hand-made compressed streams, for the paths the vendor streams never take.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quarn::lz::testing {

using ByteString = std::vector<std::uint8_t>;

inline ByteString cat(std::initializer_list<ByteString> parts)
{
    ByteString out;
    for (const ByteString& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline ByteString text(std::string_view s) { return {s.begin(), s.end()}; }

inline ByteString be24(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline constexpr std::uint8_t kraken = 6;
inline constexpr std::uint8_t block_first = 0x8C;  // restart flag, compressed

// A compressed block: block header, quantum header, quantum.
inline ByteString block(std::uint8_t type, const ByteString& quantum)
{
    return cat({{block_first, type}, be24(static_cast<std::uint32_t>(quantum.size() - 1)), quantum});
}

// An LZ chunk: header with the LZ flag, mode and payload size, then the payload.
inline ByteString lz_chunk(unsigned mode, const ByteString& payload)
{
    return cat({be24(0x800000 | mode << 19 | static_cast<std::uint32_t>(payload.size())), payload});
}

// A stored byte array in its 3-byte header form.
inline ByteString stored(const ByteString& content)
{
    return cat({be24(static_cast<std::uint32_t>(content.size())), content});
}

}  // namespace quarn::lz::testing
