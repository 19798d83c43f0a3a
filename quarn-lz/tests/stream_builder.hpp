// Tiny builders for hand-made compressed streams, for the paths the vendor streams never take.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quarn::lz::testing {

using ByteString = std::vector<std::uint8_t>;

inline ByteString cat(std::initializer_list<ByteString> parts) {
    ByteString out;
    for (const ByteString& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline ByteString text(std::string_view s) { return {s.begin(), s.end()}; }

inline ByteString be24(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline constexpr std::uint8_t KRAKEN = 6;
inline constexpr std::uint8_t MERMAID = 10;
inline constexpr std::uint8_t LEVIATHAN = 12;
inline constexpr std::uint8_t BLOCK_FIRST = 0x8C;  // restart flag, compressed

// A compressed block: block header, quantum header, quantum.
inline ByteString block(std::uint8_t type, const ByteString& quantum) {
    return cat({{BLOCK_FIRST, type}, be24(static_cast<std::uint32_t>(quantum.size() - 1)), quantum});
}

// An LZ chunk: header with the LZ flag, mode and payload size, then the payload.
inline ByteString lz_chunk(unsigned mode, const ByteString& payload) {
    return cat({be24(0x800000 | mode << 19 | static_cast<std::uint32_t>(payload.size())), payload});
}

// A stored byte array in its 3-byte header form.
inline ByteString stored(const ByteString& content) {
    return cat({be24(static_cast<std::uint32_t>(content.size())), content});
}

// A stored byte array in its 2-byte header form (up to 4095 bytes; first byte has bit 7 set).
inline ByteString stored_short(const ByteString& content) {
    const auto n = static_cast<std::uint32_t>(content.size());
    return cat({{static_cast<std::uint8_t>(0x80 | n >> 8), static_cast<std::uint8_t>(n)}, content});
}

// Appends `n` bytes copied from `distance` back, one at a time.
inline void append_match(ByteString& out, std::size_t n, std::size_t distance) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(out[out.size() - distance]);
}

}  // namespace quarn::lz::testing
