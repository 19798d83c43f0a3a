// What the image file writers share inside quarn-texture: the writers Image::save dispatches to,
// the credit texts, and the stacked picture of PNG, TIFF and TGA (the top level of the first six
// frames, frame 0 at the top, one flat picture).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarn-texture/image.hpp"

namespace quarn {

inline constexpr std::string_view CREDIT_SOFTWARE = "Exported by QuarnLib";
inline constexpr std::string_view CREDIT_AUTHOR = "Kavrin";

// A flat picture holds at most six frames (the faces of a cube map); later frames are left out.
inline constexpr std::size_t MAX_STACKED_FRAMES = 6;

struct StackedPicture {
    std::uint32_t width = 0;
    std::uint64_t height = 0;       // image height times the stacked frames
    std::size_t frame_count = 0;    // stacked frames
    std::uint64_t frame_bytes = 0;  // bytes of one frame's top level
};

StackedPicture stacked_picture(const Image& image);

// FrameTooShort when a stacked frame holds less than its top level.
TextureResult<void> check_stacked_frames(const Image& image, const StackedPicture& picture);

// The invalid-dimensions error of a stacked picture, its height saturated to 32 bits.
TextureError stacked_dimensions_error(const StackedPicture& picture);

TextureResult<void> write_dds(const Image& image, OutputFile& file);
TextureResult<void> write_png(const Image& image, OutputFile& file);
TextureResult<void> write_tga(const Image& image, OutputFile& file);

}  // namespace quarn
