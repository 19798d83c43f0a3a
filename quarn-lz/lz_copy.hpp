// The copy loops of the LZ decoders. Callers check every length against the chunk once per
// command; these helpers only decide whether a wide path fits before the end of the output (wide
// copies write up to 63 bytes past the requested length, which later commands overwrite) and read
// at most read_slack bytes past a literal stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quarn::lz {

inline constexpr std::size_t WIDE = 16;

typedef std::uint8_t Lanes __attribute__((vector_size(16)));

inline void copy8(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 8); }
inline void copy16(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 16); }

// dst[0, 8) = lit[0, 8) + dst[-d, 8 - d) byte by byte; d >= 8 so the added bytes are final.
inline void add8(std::uint8_t* dst, const std::uint8_t* lit, std::size_t d) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, lit, 8);
    std::memcpy(&b, dst - d, 8);
    // Byte-wise add without carries between bytes.
    const std::uint64_t high = 0x8080808080808080u;
    const std::uint64_t sum = ((a & ~high) + (b & ~high)) ^ ((a ^ b) & high);
    std::memcpy(dst, &sum, 8);
}

// A match of at most 16 bytes with room for 16 bytes at dst: one 16-byte step when the source
// ends before dst, two 8-byte steps when the distance allows (the second may read what the first
// wrote), bytes in order when the source overlaps them.
inline void copy_short_match(std::uint8_t* dst, std::size_t d, std::size_t n) {
    const std::uint8_t* src = dst - d;
    if (d >= 16) {
        copy16(dst, src);
    } else if (d >= 8) {
        copy8(dst, src);
        copy8(dst + 8, src + 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
}

inline bool wide_fits(const std::uint8_t* dst, std::size_t n, const std::uint8_t* end) {
    return static_cast<std::size_t>(end - dst) >= n + WIDE;
}

// Up to this many literal bytes go in inline wide steps; longer runs go to the library copy.
inline constexpr std::size_t INLINE_COPY = 64;

// A long match copies this many bytes per loop step, so loads of several cache lines of a far
// source are in flight at once.
inline constexpr std::size_t LONG_STEP = 64;

// dst[0, n) = src[0, n) in 16-byte steps, in order, writing up to LONG_STEP - 1 bytes past n.
// dst - src >= 16, so every step reads only bytes written before it.
inline void copy_long_match(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; i += LONG_STEP) {
        copy16(dst + i, src + i);
        copy16(dst + i + 16, src + i + 16);
        copy16(dst + i + 32, src + i + 32);
        copy16(dst + i + 48, src + i + 48);
    }
}

// OUT[p + i] = OUT[p + i - d] in increasing i, so a short distance repeats its pattern.
inline void copy_match(std::uint8_t* dst, std::size_t d, std::size_t n, const std::uint8_t* end) {
    const std::uint8_t* src = dst - d;
    const std::size_t room = static_cast<std::size_t>(end - dst);
    if (wide_fits(dst, n, end)) {
        if (d >= 16) {
            // Most matches are short: two fixed steps instead of a loop of varying length.
            if (n <= 32 && room >= 32) {
                copy16(dst, src);
                copy16(dst + 16, src + 16);
                return;
            }
            if (room >= n + LONG_STEP) {
                copy_long_match(dst, src, n);
                return;
            }
            for (std::size_t i = 0; i < n; i += 16) copy16(dst + i, src + i);
            return;
        }
        if (d >= 8) {
            for (std::size_t i = 0; i < n; i += 8) copy8(dst + i, src + i);
            return;
        }
    }
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Raw literals.
inline void copy_literals(std::uint8_t* dst, const std::uint8_t* lit, std::size_t n, const std::uint8_t* end) {
    if (n <= INLINE_COPY && wide_fits(dst, n, end)) {
        // At least one step even for none, so runs of 0 to 16 bytes all take the same path.
        std::size_t i = 0;
        do {
            copy16(dst + i, lit + i);
            i += 16;
        } while (i < n);
        return;
    }
    std::memcpy(dst, lit, n);
}

// Subtract literals: each literal is added to the byte `last_distance` back, in increasing order.
// Like copy_literals, the wide path takes one step even for no literals.
inline void add_literals(std::uint8_t* dst, const std::uint8_t* lit, std::size_t n, std::size_t last_distance,
                         const std::uint8_t* end) {
    if (last_distance >= 16 && wide_fits(dst, n, end)) {
        std::size_t i = 0;
        do {
            Lanes a;
            Lanes b;
            std::memcpy(&a, lit + i, 16);
            std::memcpy(&b, dst + i - last_distance, 16);
            a += b;
            std::memcpy(dst + i, &a, 16);
            i += 16;
        } while (i < n);
        return;
    }
    const std::uint8_t* back = dst - last_distance;
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(lit[i] + back[i]);
}

}  // namespace quarn::lz
