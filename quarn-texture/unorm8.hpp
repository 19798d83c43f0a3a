// The byte of a value in 0..1, as every pixel operation of ours stores it: clamped, scaled by 255
// and rounded half up; NaN becomes 0.
#pragma once

#include <cstdint>

namespace quarn {

inline std::uint8_t unorm8_from_float(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    if (value > 1.0f) value = 1.0f;
    const float scaled = value * 255.0f + 0.5f;
    return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

}  // namespace quarn
