/*
 * Turns every TextureError kind into one line of text for logs or error details. std::visit
 * dispatches on the held variant to one lambda per kind. Formats are printed as their integer
 * codes, and I/O errors pass on their own text.
 */
#include "quarn-texture/texture_error.hpp"

#include <fmt/format.h>

#include "quarn-utils/overloaded.hpp"

namespace quarn {

// std::visit only compiles if every alternative of Kind finds a lambda, so a new kind needs a line
// here.
std::string TextureError::to_string() const {
    return std::visit(
        Overloaded{
            [](const FormatMismatch& e) { return fmt::format("image format {} does not match", int(e.format)); },
            [](const UnsupportedFormat& e) { return fmt::format("image format {} is not supported", int(e.format)); },
            [](const InvalidFormat&) { return std::string("the image names no pixel format"); },
            [](const InvalidDimensions& e) { return fmt::format("invalid image size {} x {}", e.width, e.height); },
            [](const InvalidMipCount& e) { return fmt::format("invalid image level count {}", e.mip_count); },
            [](const UnsupportedFileFormat& e) {
                // Only the format is printed; file_type is not part of the text.
                return fmt::format("image format {} cannot be stored in this file type", int(e.format));
            },
            [](const ConversionFailed&) { return std::string("the image conversion failed"); },
            [](const FrameTooShort&) { return std::string("the image data is too short"); },
            [](const UnsupportedFileType&) { return std::string("no writer for this image type"); },
            [](const Io& e) { return e.error.to_string(); },
            [](const PngEncoding& e) { return "PNG encoding: " + e.message; },
            [](const Allocation& e) { return fmt::format("cannot allocate {} bytes", e.bytes); },
            [](const TiffEncoding& e) { return "TIFF encoding: " + e.message; },
            [](const NoDevice& e) {
                // block_compressed true with reason "x" gives "no Vulkan device: block-compressed
                // images need one (x)". An empty reason adds nothing after "one".
                return fmt::format("no Vulkan device: {} need one{}",
                                   e.block_compressed ? "block-compressed images" : "such image conversions",
                                   e.reason.empty() ? std::string() : " (" + e.reason + ")");
            },
        },
        kind);
}

}  // namespace quarn
