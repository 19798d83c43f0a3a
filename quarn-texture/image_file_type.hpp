// ImageFileType: the image file formats an image can be exported as. Pvr is listed so that the
// settings can name it, but it has no writer.
#pragma once

#include <cstdint>

namespace quarn {

enum class ImageFileType : std::uint8_t {
    Dds = 0,
    Png = 1,
    Tiff = 2,
    Tga = 3,
    Pvr = 4,
};

}  // namespace quarn
