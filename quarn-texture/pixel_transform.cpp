// Pixel transforms on 8-bit RGBA: the normal-map Z rebuild and the scale and bias of the colour
// channels. Both are functions of a pixel's bytes alone, so the exact float arithmetic runs once
// per possible input into a lookup table, and the pixels are only looked up.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "quarn-texture/image.hpp"
#include "quarn-texture/pixel_transform_tables.hpp"
#include "quarn-texture/unorm8.hpp"

namespace quarn {
namespace {

using F = ImageFormat;

// Base-2 logarithm approximated from the float's bits.
float fast_log2(float x) {
    const std::uint32_t u = std::bit_cast<std::uint32_t>(x);
    const float y = static_cast<float>(u) * 1.1920928955078125e-7f;  // 2^-23
    const float m = std::bit_cast<float>((u & 0x007FFFFFu) | 0x3F000000u);
    return ((y - 124.225517f) - 1.4980303f * m) - 1.72588003f / (m + 0.35208872f);
}

// Power of 2 approximated by building the float's bits.
float fast_pow2(float p) {
    const float offset = p < 0.0f ? 1.0f : 0.0f;
    const float k = std::fmax(p, -126.0f);
    // p comes from the logarithm of a positive float, so k lies within -126..128 and fits.
    const auto w = static_cast<std::int32_t>(k);
    const float z = (k - static_cast<float>(w)) + offset;
    const float r = ((27.7280235f / (4.84252548f - z)) + (k + 121.274055f)) - 1.49012911f * z;
    const float bits = r * 8388608.0f;  // 2^23
    std::uint32_t u = 0;
    if (bits >= 4294967295.0f) {
        u = std::numeric_limits<std::uint32_t>::max();
    } else if (bits > 0.0f) {
        u = static_cast<std::uint32_t>(bits);
    }
    return std::bit_cast<float>(u);
}

// sRGB encoding of a linear value, with v^(1/2.4) from the two approximations above.
float srgb_encode(float v) {
    if (v <= 0.0031308f) return v * 12.92f;
    return (fast_pow2(fast_log2(v) * 0.416666657f) * 1.055f) - 0.055f;
}

std::uint8_t scale_bias_byte(std::uint8_t c, float scale, float bias, bool srgb) {
    const float v = (static_cast<float>(c) / 255.0f) * scale + bias;
    // A NaN from the header's numbers is a black channel in either colour space.
    if (std::isnan(v)) return 0;
    return unorm8_from_float(srgb ? srgb_encode(v) : v);
}

// Every whole 4-byte pixel of every frame; a trailing partial pixel stays as it is.
void for_each_pixel(Image& image, auto&& apply) {
    for (auto& frame : image.frames) {
        std::uint8_t* const data = frame.data();
        const std::size_t end = frame.size() / 4 * 4;
        for (std::size_t at = 0; at < end; at += 4) apply(data + at);
    }
}

using NormalTable = std::array<std::uint32_t, 65536>;

// The rebuilt pixel for every (R, G), as four bytes R, G, B, A in memory order.
NormalTable build_normal_table(bool invert_y) {
    NormalTable table{};
    for (std::uint32_t g = 0; g < 256; ++g) {
        for (std::uint32_t r = 0; r < 256; ++r) {
            float x = 2.0f * (static_cast<float>(r) / 255.0f) - 1.0f;
            float y = 2.0f * (static_cast<float>(g) / 255.0f) - 1.0f;
            const float d = y * y + x * x;
            float z = std::sqrt(1.0f - std::min(d, 1.0f));
            if (invert_y) y = -y;
            const float n = std::sqrt(d + z * z);
            if (n > 1.1920929e-7f) {
                x = x / n;
                y = y / n;
                z = z / n;
            }
            const std::uint8_t pixel[4] = {unorm8_from_float(x * 0.5f + 0.5f), unorm8_from_float(y * 0.5f + 0.5f),
                                           unorm8_from_float(z * 0.5f + 0.5f), 255};
            std::memcpy(&table[g << 8 | r], pixel, 4);
        }
    }
    return table;
}

const NormalTable& normal_table(bool invert_y) {
    static const NormalTable plain = build_normal_table(false);
    static const NormalTable inverted = build_normal_table(true);
    return invert_y ? inverted : plain;
}

}  // namespace

std::array<std::uint8_t, 256> scale_bias_table(float scale, float bias, bool srgb) {
    std::array<std::uint8_t, 256> table;
    for (std::uint32_t c = 0; c < 256; ++c) {
        table[c] = scale_bias_byte(static_cast<std::uint8_t>(c), scale, bias, srgb);
    }
    return table;
}

TextureResult<void> Image::reconstruct_normal_z(bool invert_y) {
    if (format != F::R8G8B8A8Unorm) return std::unexpected(TextureError::UnsupportedFormat{format});
    const NormalTable& table = normal_table(invert_y);
    for_each_pixel(*this, [&](std::uint8_t* pixel) { std::memcpy(pixel, &table[pixel[1] << 8 | pixel[0]], 4); });
    return {};
}

TextureResult<void> Image::transform_pixels(PixelTransform transform) {
    switch (transform.kind) {
        case PixelTransform::ReconstructZ: return reconstruct_normal_z(false);
        case PixelTransform::ReconstructZInvertY: return reconstruct_normal_z(true);
        case PixelTransform::ScaleBias: break;
    }
    const ImageFormat original = format;
    const bool srgb = is_srgb(original);
    if (is_block_compressed(original)) {
        // The GPU decodes, scales and biases; an sRGB target encodes the result again.
        return convert(srgb ? F::R8G8B8A8UnormSrgb : F::R8G8B8A8Unorm,
                       {ImageConvertOptions::ScaleBias, transform.scale, transform.bias});
    }
    if (auto converted = convert(F::R8G8B8A8Unorm); !converted) return converted;

    const auto table = scale_bias_table(transform.scale, transform.bias, srgb);
    // Red and green looked up as one pair: one load fewer per pixel than a byte at a time.
    std::array<std::uint16_t, 65536> pairs;
    for (std::uint32_t rg = 0; rg < 65536; ++rg) pairs[rg] = table[rg & 0xFF] | table[rg >> 8] << 8;
    const std::uint16_t* const pair_of = pairs.data();
    for_each_pixel(*this, [&](std::uint8_t* pixel) {
        std::uint32_t word;
        std::memcpy(&word, pixel, 4);
        word = pair_of[word & 0xFFFF] | table[word >> 16 & 0xFF] << 16 | (word & 0xFF000000u);
        std::memcpy(pixel, &word, 4);
    });
    if (srgb) return set_format(srgb_counterpart(format));
    return {};
}

}  // namespace quarn
