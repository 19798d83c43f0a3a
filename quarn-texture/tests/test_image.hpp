// Tiny in-memory images for the image tests.
#pragma once

#include <vector>

#include "quarn-texture/image.hpp"

namespace quarn::test {

// The fields are set as given, without the checks of Image::create, so tests can also build the
// malformed images a broken reader might hand over.
inline Image image_of(ImageFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                      std::vector<std::vector<std::uint8_t>> frames) {
    Image image;
    image.format = format;
    image.width = width;
    image.height = height;
    image.mip_count = mip_count;
    image.frames = std::move(frames);
    return image;
}

}  // namespace quarn::test
