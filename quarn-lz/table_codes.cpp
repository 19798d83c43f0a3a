/*
 * Reads three MSB-first codes used by table descriptions: a truncated-binary count, lists of zero
 * runs each ended by a one, and a run-length list of the byte values present. read_ranges takes
 * its descriptor values from an earlier read_unary_list, so a caller reads the unary list first
 * and then the range list's extra bits.
 */
#include "quarn-lz/table_codes.hpp"

#include <algorithm>
#include <bit>

namespace quarn::lz {

// Truncated binary for a value below x: y bits cover x values, and the first z = 2^y - x values
// take only y - 1 bits. For n = 3, x = 6, y = 3 and z = 2, so peeked bits 000 to 011 consume two
// bits and give 0 or 1, while 100 to 111 consume three and give 2 to 5.
std::uint32_t read_extra_count(MsbForward& r, unsigned n) {
    if (n == 256) return 0;
    const unsigned x = 2 * std::min(257 - n, n);
    const unsigned y = static_cast<unsigned>(std::bit_width(x - 1));
    const unsigned z = (1u << y) - x;
    r.refill();
    const std::uint32_t v = r.peek(y);
    if ((v >> 1) >= z) {
        r.consume(y);
        return v - z;
    }
    r.consume(y - 1);
    return v >> 1;
}

// Each value counts the zeros before a one, and the one is consumed too; when the window holds no
// one, window + 1 zeros are taken as a block and the scan goes on.
Result<void> read_unary_list(MsbForward& r, unsigned count, std::uint32_t* values) {
    constexpr unsigned window = 56;
    constexpr std::uint32_t max_value = 255;
    for (unsigned i = 0; i < count; ++i) {
        std::uint32_t zeros = 0;
        for (;;) {
            const unsigned z = r.leading_zeros(window);
            if (z <= window) {
                zeros += z;
                r.consume(z + 1);
                break;
            }
            zeros += window + 1;
            r.consume(window + 1);
            if (zeros > max_value) break;
        }
        // Bits past the range read as zeros, so a value running into them grows past the limit.
        if (zeros > max_value) return std::unexpected(Error::bad_entropy);
        values[i] = zeros;
    }
    return {};
}

Result<void> read_ranges(MsbForward& r, unsigned n, const std::uint32_t* ranges, unsigned descriptors,
                         std::array<std::uint8_t, 256>& symbols) {
    constexpr unsigned alphabet = 256;
    unsigned next = 0;
    unsigned start = 0;
    unsigned used = 0;
    // An odd descriptor count means the first value places the first run: a + 1 extra bits plus
    // 2^(a+1) - 1, so a = 0 gives 1 or 2; otherwise the first run starts at 0.
    if (descriptors & 1) {
        const std::uint32_t a = ranges[next++];
        if (a >= 8) return std::unexpected(Error::bad_entropy);
        start = r.read(a + 1) + (1u << (a + 1)) - 1;
    }
    for (unsigned i = 0; i < descriptors / 2; ++i) {
        const std::uint32_t a = ranges[next++];
        const std::uint32_t b = ranges[next++];
        if (a >= 9 || b >= 8) return std::unexpected(Error::bad_entropy);
        // Each pair gives a run of 2^a plus a bits present symbols, then a gap of at least one
        // absent symbol.
        const unsigned count = r.read(a) + (1u << a);
        const unsigned gap = r.read(b + 1) + (1u << (b + 1)) - 1;
        // Checked here rather than at the end so no symbol above 255 is ever recorded.
        if (used + count >= n || start + count > alphabet) return std::unexpected(Error::bad_entropy);
        for (unsigned s = start; s < start + count; ++s) symbols[used++] = static_cast<std::uint8_t>(s);
        start += count + gap;
    }
    // Whatever is left of the n symbols forms one last run from start, and it must end at or below
    // 255.
    if (start >= alphabet || used >= n || start + (n - used) > alphabet) return std::unexpected(Error::bad_entropy);
    for (unsigned s = start; used < n; ++s) symbols[used++] = static_cast<std::uint8_t>(s);
    return {};
}

}  // namespace quarn::lz
