// Conversions that only reorder the bytes of each pixel (RGBA <-> BGRA, RGB <-> BGR, RGBA or
// BGRA <-> ARGB) run here on the CPU, in place, sparing the GPU upload and read-back.
#include <array>
#include <cstring>

#include "quarn-texture/image.hpp"

namespace quarn {
namespace {

// New byte i of every whole pixel is old byte P[i]; a trailing partial pixel stays as it is.
template <std::size_t... P>
void permute_pixels(std::span<std::uint8_t> bytes) {
    constexpr std::size_t n = sizeof...(P);
    constexpr std::array<std::size_t, n> order{P...};
    const std::size_t end = bytes.size() / n * n;
    std::uint8_t* data = bytes.data();
    if constexpr (n == 4) {
        // As shifts on one little-endian word, which the compiler turns into wide shuffles.
        for (std::size_t at = 0; at < end; at += 4) {
            std::uint32_t old;
            std::memcpy(&old, data + at, 4);
            std::uint32_t permuted = 0;
            for (std::size_t i = 0; i < 4; ++i) permuted |= ((old >> (8 * order[i])) & 0xFFu) << (8 * i);
            std::memcpy(data + at, &permuted, 4);
        }
    } else {
        for (std::size_t at = 0; at < end; at += n) {
            std::array<std::uint8_t, n> old;
            std::memcpy(old.data(), data + at, n);
            for (std::size_t i = 0; i < n; ++i) data[at + i] = old[order[i]];
        }
    }
}

struct SwizzlePair {
    ImageFormat source;
    ImageFormat target;
    void (*permute)(std::span<std::uint8_t>);
};

using F = ImageFormat;

constexpr std::array SWIZZLE_PAIRS{
    SwizzlePair{F::R8G8B8A8Typeless, F::B8G8R8A8Typeless, permute_pixels<2, 1, 0, 3>},
    SwizzlePair{F::B8G8R8A8Typeless, F::R8G8B8A8Typeless, permute_pixels<2, 1, 0, 3>},
    SwizzlePair{F::R8G8B8A8Unorm, F::B8G8R8A8Unorm, permute_pixels<2, 1, 0, 3>},
    SwizzlePair{F::B8G8R8A8Unorm, F::R8G8B8A8Unorm, permute_pixels<2, 1, 0, 3>},
    SwizzlePair{F::R8G8B8A8UnormSrgb, F::B8G8R8A8UnormSrgb, permute_pixels<2, 1, 0, 3>},
    SwizzlePair{F::B8G8R8A8UnormSrgb, F::R8G8B8A8UnormSrgb, permute_pixels<2, 1, 0, 3>},
    SwizzlePair{F::R8G8B8, F::B8G8R8, permute_pixels<2, 1, 0>},
    SwizzlePair{F::B8G8R8, F::R8G8B8, permute_pixels<2, 1, 0>},
    SwizzlePair{F::R8G8B8A8Unorm, F::A8R8G8B8, permute_pixels<3, 0, 1, 2>},
    SwizzlePair{F::A8R8G8B8, F::R8G8B8A8Unorm, permute_pixels<1, 2, 3, 0>},
    SwizzlePair{F::B8G8R8A8Unorm, F::A8R8G8B8, permute_pixels<3, 2, 1, 0>},
    SwizzlePair{F::A8R8G8B8, F::B8G8R8A8Unorm, permute_pixels<3, 2, 1, 0>},
};

const SwizzlePair* find_pair(ImageFormat source, ImageFormat target) {
    for (const SwizzlePair& pair : SWIZZLE_PAIRS) {
        if (pair.source == source && pair.target == target) return &pair;
    }
    return nullptr;
}

}  // namespace

bool can_swizzle(ImageFormat source, ImageFormat target) { return find_pair(source, target) != nullptr; }

TextureResult<void> Image::swizzle(ImageFormat target) {
    const SwizzlePair* pair = find_pair(format, target);
    if (pair == nullptr) return std::unexpected(TextureError::FormatMismatch{target});
    for (auto& frame : frames) pair->permute(frame);
    return {};
}

}  // namespace quarn
