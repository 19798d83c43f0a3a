// The copy loops of the LZ decoders. Callers check every length against the chunk once per
// command; these helpers only decide whether the 16-byte wide path fits before the end of the
// output (wide copies write up to 15 bytes past the requested length, which later commands
// overwrite) and read at most read_slack bytes past a literal stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn::lz {

inline constexpr std::size_t wide = 16;

typedef std::uint8_t Lanes __attribute__((vector_size(16)));

inline bool wide_fits(const std::uint8_t* dst, std::size_t n, const std::uint8_t* end)
{
    return static_cast<std::size_t>(end - dst) >= n + wide;
}

// OUT[p + i] = OUT[p + i - d] in increasing i, so a short distance repeats its pattern.
inline void copy_match(std::uint8_t* dst, std::size_t d, std::size_t n, const std::uint8_t* end)
{
    const std::uint8_t* src = dst - d;
    if (wide_fits(dst, n, end)) {
        if (d >= 16) {
            for (std::size_t i = 0; i < n; i += 16)
                std::memcpy(dst + i, src + i, 16);
            return;
        }
        if (d >= 8) {
            for (std::size_t i = 0; i < n; i += 8)
                std::memcpy(dst + i, src + i, 8);
            return;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i];
}

// Raw literals.
inline void copy_literals(std::uint8_t* dst, const std::uint8_t* lit, std::size_t n, const std::uint8_t* end)
{
    if (wide_fits(dst, n, end)) {
        for (std::size_t i = 0; i < n; i += 16)
            std::memcpy(dst + i, lit + i, 16);
        return;
    }
    std::memcpy(dst, lit, n);
}

// Subtract literals: each literal is added to the byte `last_distance` back, in increasing order.
inline void add_literals(std::uint8_t* dst, const std::uint8_t* lit, std::size_t n, std::size_t last_distance,
                         const std::uint8_t* end)
{
    if (last_distance >= 16 && wide_fits(dst, n, end)) {
        for (std::size_t i = 0; i < n; i += 16) {
            Lanes a;
            Lanes b;
            std::memcpy(&a, lit + i, 16);
            std::memcpy(&b, dst + i - last_distance, 16);
            a += b;
            std::memcpy(dst + i, &a, 16);
        }
        return;
    }
    const std::uint8_t* back = dst - last_distance;
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = static_cast<std::uint8_t>(lit[i] + back[i]);
}

}  // namespace quarn::lz
