/*
 * Cuts anti-aliased round corners into an RGBA image by scaling each pixel's alpha with its
 * coverage of a rounded rectangle of the image's size.
 */
#include "quarn-app/rgba_image.hpp"

#include <algorithm>
#include <cmath>

namespace quarn {

void round_icon_corners(RgbaImage& image) {
    const float w = static_cast<float>(image.width);
    const float h = static_cast<float>(image.height);
    const float r = std::min({12.0f, w / 2.0f, h / 2.0f});
    // A zero width or height gives radius 0 and leaves the image untouched.
    if (r == 0.0f) {
        return;
    }
    const float cx = w / 2.0f;
    const float cy = h / 2.0f;
    // Limited to the pixels the buffer holds, so indexing stays within it.
    const std::size_t pixels = std::min<std::size_t>(image.pixels.size() / 4, std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < pixels; ++i) {
        const float x = static_cast<float>(i % image.width) + 0.5f;
        const float y = static_cast<float>(i / image.width) + 0.5f;
        // Signed distance to a rounded rectangle of the image's size.
        const float qx = std::abs(x - cx) - (cx - r);
        const float qy = std::abs(y - cy) - (cy - r);
        const float d = std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        // For a 64 by 64 image the corner pixel at (0.5, 0.5) has qx = qy = 11.5 and d ≈ 16.3, so
        // its coverage is 0.
        const float coverage = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
        auto& alpha = image.pixels[i * 4 + 3];
        alpha = static_cast<std::uint8_t>(std::clamp(static_cast<float>(alpha) * coverage, 0.0f, 255.0f));
    }
}

}  // namespace quarn
