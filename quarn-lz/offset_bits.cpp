#include "quarn-lz/offset_bits.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "quarn-lz/bit_reader.hpp"

namespace quarn::lz {

namespace {

constexpr unsigned MAX_COUNT_ZEROS = 18;
constexpr std::uint32_t MAX_LONG_LENGTHS = 512;
constexpr unsigned MAX_LENGTH_ZEROS = 12;
constexpr std::uint32_t LONG_LENGTH_BIAS = 64;
constexpr std::uint8_t FIRST_FAR_CODE = 240;
constexpr std::uint64_t FAR_DISTANCE_BASE = 0x7EFF00;
constexpr unsigned MAX_SCALED_BITS = 26;
constexpr std::uint8_t LONG_LENGTH_CODE = 255;
constexpr std::uint32_t LONG_LENGTH_BASE = 258;
constexpr std::uint32_t LENGTH_CODE_BIAS = 3;

// Inlined into the pair loop: left to itself, g++ calls the forward reader's copy.
template <typename Reader>
[[gnu::always_inline]] inline std::uint64_t plain_distance(Reader& r, std::uint8_t c) {
    if (c < FIRST_FAR_CODE) {
        const unsigned n = (c >> 4) + 4;
        const std::uint64_t q = r.read(n);
        return 16 * ((std::uint64_t{1} << n) + q) + (c & 15) - 248;
    }
    const unsigned n = c - 236u;
    const std::uint64_t q = r.read(n);
    const std::uint64_t y = r.read(12);
    return FAR_DISTANCE_BASE + 4096 * ((std::uint64_t{1} << n) + q) + y;
}

// Takes the code's bits from those the caller has refilled.
template <typename Reader>
std::uint64_t scaled_distance(Reader& r, std::uint8_t c, std::uint64_t scale, std::uint64_t low) {
    const unsigned nb = c >> 3;
    const std::uint64_t raw = (std::uint64_t{8u + (c & 7)} << nb) + r.peek(nb);
    r.consume(nb);
    return scale * (raw - 8) + low;
}

// Scaled distances, even ones from the front and odd ones from the back; with HasLow each adds
// its low byte. A refill buffers at least 57 bits, so two codes of at most MAX_SCALED_BITS bits
// each come from one refill of each end. A code's bit count may exceed that by up to five: such
// a code is refused once for the whole list, and until then it only makes the bits read
// meaningless (the readers never read outside their range).
template <bool HasLow>
Result<void> scaled_distances(MsbForward& forward, MsbBackward& backward, const OffsetCodes& codes, std::uint64_t* d) {
    const std::uint8_t* const c = codes.codes.data();
    const std::size_t count = codes.codes.size();
    const std::uint64_t scale = codes.scale;
    auto low = [&](std::size_t i) -> std::uint64_t {
        if constexpr (HasLow)
            return codes.low_bits[i];
        else
            return 0;
    };
    std::uint8_t highest = 0;
    std::size_t i = 0;
    for (; i + 3 < count; i += 4) {
        highest = std::max({highest, c[i], c[i + 1], c[i + 2], c[i + 3]});
        forward.refill();
        backward.refill();
        d[i] = scaled_distance(forward, c[i], scale, low(i));
        d[i + 1] = scaled_distance(backward, c[i + 1], scale, low(i + 1));
        d[i + 2] = scaled_distance(forward, c[i + 2], scale, low(i + 2));
        d[i + 3] = scaled_distance(backward, c[i + 3], scale, low(i + 3));
    }
    for (; i < count; ++i) {
        highest = std::max(highest, c[i]);
        forward.refill();
        backward.refill();
        d[i] =
            i % 2 == 0 ? scaled_distance(forward, c[i], scale, low(i)) : scaled_distance(backward, c[i], scale, low(i));
    }
    if ((highest >> 3) > MAX_SCALED_BITS) return std::unexpected(Error::bad_command);
    return {};
}

template <typename Reader>
Result<std::uint32_t> long_length(Reader& r) {
    const unsigned z = r.leading_zeros(MAX_LENGTH_ZEROS);
    if (z > MAX_LENGTH_ZEROS) return std::unexpected(Error::bad_command);
    r.consume(z);
    return r.read(z + 7) - LONG_LENGTH_BIAS;
}

}  // namespace

Result<void> decode_offset_bits(Bytes region, const OffsetCodes& codes, std::vector<std::uint64_t>& distances,
                                std::vector<std::uint32_t>& lengths) {
    MsbForward forward(region.data(), region.size());
    MsbBackward backward(region.data(), region.size());

    const unsigned z = backward.leading_zeros(MAX_COUNT_ZEROS);
    if (z > MAX_COUNT_ZEROS) return std::unexpected(Error::bad_command);
    backward.consume(z);
    const std::uint32_t long_count = backward.read(z + 1) - 1;
    if (long_count > MAX_LONG_LENGTHS) return std::unexpected(Error::bad_command);

    const std::size_t count = codes.codes.size();
    distances.resize(count);
    std::uint64_t* const d = distances.data();
    const std::uint8_t* const c = codes.codes.data();
    if (codes.scale == 0) {
        // Even distances come from the front, odd ones from the back: a pair per step.
        std::size_t i = 0;
        for (; i + 1 < count; i += 2) {
            d[i] = plain_distance(forward, c[i]);
            d[i + 1] = plain_distance(backward, c[i + 1]);
        }
        if (i < count) d[i] = plain_distance(forward, c[i]);
    } else {
        auto scaled = codes.scale >= 2 ? scaled_distances<true>(forward, backward, codes, d)
                                       : scaled_distances<false>(forward, backward, codes, d);
        if (!scaled) return scaled;
    }

    std::array<std::uint32_t, MAX_LONG_LENGTHS> extra;
    for (std::uint32_t j = 0; j < long_count; ++j) {
        auto v = (j & 1) ? long_length(backward) : long_length(forward);
        if (!v) return std::unexpected(v.error());
        extra[j] = *v;
    }
    if (forward.consumed_bytes() + backward.consumed_bytes() != region.size())
        return std::unexpected(Error::bad_command);

    // Every code gives its length in one pass the compiler vectorises; then the few long lengths
    // replace the codes that mark them, in order, each found with memchr.
    const Bytes length_codes = codes.length_codes;
    lengths.resize(length_codes.size());
    std::transform(length_codes.begin(), length_codes.end(), lengths.begin(),
                   [](std::uint8_t c) { return c + LENGTH_CODE_BIAS; });
    const std::uint8_t* const first = length_codes.data();
    const std::uint8_t* const last = first + length_codes.size();
    auto next_long = [last](const std::uint8_t* from) {
        return from == last ? nullptr
                            : static_cast<const std::uint8_t*>(
                                  std::memchr(from, LONG_LENGTH_CODE, static_cast<std::size_t>(last - from)));
    };
    const std::uint8_t* at = first;
    for (std::uint32_t j = 0; j < long_count; ++j) {
        at = next_long(at);
        if (at == nullptr) return std::unexpected(Error::bad_command);
        lengths[static_cast<std::size_t>(at - first)] = LONG_LENGTH_BASE + extra[j];
        ++at;
    }
    if (next_long(at) != nullptr) return std::unexpected(Error::bad_command);
    return {};
}

}  // namespace quarn::lz
