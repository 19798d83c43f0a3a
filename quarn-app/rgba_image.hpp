// An 8-bit RGBA picture, rows top to bottom without gaps: the top bar's header image.
#pragma once

#include <cstdint>
#include <vector>

namespace quarn {

struct RgbaImage {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Masks the alpha channel so the picture gets anti-aliased round corners of radius
// min(12, width / 2, height / 2); colours never change.
void round_icon_corners(RgbaImage& image);

}  // namespace quarn
