/*
 * Converts the read-back buffer, whose rows are padded to multiples of 256 bytes, into a tightly
 * packed RGBA8 frame.
 */
#include "quarn-viewport/viewport_frame.hpp"

#include <cstring>

namespace quarn {

// Adding 255 before the integer division rounds up: width 65 gives (260 + 255) / 256 = 2, and 2 ×
// 256 = 512.
std::uint64_t padded_row_bytes(std::uint32_t width) { return (std::uint64_t{width} * 4 + 255) / 256 * 256; }

ViewportFrame unpad_frame(std::span<const std::uint8_t> mapped, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t row = std::uint64_t{width} * 4;
    const std::uint64_t padded = padded_row_bytes(width);
    ViewportFrame frame{width, height, {}};
    // When rows need no padding they are contiguous, so one copy of row × height bytes is enough.
    if (row == padded) {
        frame.pixels.assign(mapped.begin(), mapped.begin() + static_cast<std::ptrdiff_t>(row * height));
        return frame;
    }
    frame.pixels.resize(row * height);
    for (std::uint64_t i = 0; i < height; ++i) {
        std::memcpy(frame.pixels.data() + i * row, mapped.data() + i * padded, row);
    }
    return frame;
}

}  // namespace quarn
