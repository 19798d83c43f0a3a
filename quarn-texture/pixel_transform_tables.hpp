// The per-byte table of the scale and bias: what each colour byte of an 8-bit RGBA pixel becomes.
// Image::transform_pixels builds it once per call and applies it to every pixel.
#pragma once

#include <array>
#include <cstdint>

namespace quarn {

// Entry c is the byte of (c / 255) * scale + bias, sRGB-encoded first when `srgb` is set (the
// bytes then hold linear values and the result is to be labelled sRGB).
std::array<std::uint8_t, 256> scale_bias_table(float scale, float bias, bool srgb);

}  // namespace quarn
