// ViewportFrame: one rendered frame read back from the GPU: RGBA8 pixels, rows top to bottom with
// no padding. The failed frame is 0 x 0 with no bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quarn {

struct ViewportFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * 4 * height bytes
};

// Bytes of one row in the read-back buffer: width * 4 rounded up to a multiple of 256, as
// texture-to-buffer copies lay rows out.
std::uint64_t padded_row_bytes(std::uint32_t width);

// The frame of `height` rows of `width` pixels stored every padded_row_bytes(width) bytes in
// `mapped`; rows that need no padding are copied in one piece.
ViewportFrame unpad_frame(std::span<const std::uint8_t> mapped, std::uint32_t width, std::uint32_t height);

}  // namespace quarn
