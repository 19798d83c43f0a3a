/*
 * Builds images and their frames under one size bound: frame sizes come from mip_chain_size, and
 * any chain above the 32-bit maximum is refused before memory is allocated.
 */
#include "quarn-texture/image.hpp"

#include <limits>
#include <new>

#include "quarn-texture/unorm8.hpp"

namespace quarn {
namespace {

// Frames are held in memory whole; a chain of 4 GiB or more comes from a broken or hostile header.
constexpr std::uint64_t MAX_FRAME_BYTES = std::numeric_limits<std::uint32_t>::max();

}  // namespace

TextureResult<Image> Image::create(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t mip_count) {
    if (format == ImageFormat::Unknown) return std::unexpected(TextureError::InvalidFormat{format});
    // Zero sides are tested first, so mip_chain_size never runs on them; mip_count is not checked
    // here.
    if (width == 0 || height == 0 || mip_chain_size(format, width, height, mip_count) > MAX_FRAME_BYTES) {
        return std::unexpected(TextureError::InvalidDimensions{width, height});
    }
    Image image;
    image.format = format;
    image.width = width;
    image.height = height;
    image.mip_count = mip_count;
    return image;
}

TextureResult<Image> Image::solid_color(float r, float g, float b, float a, bool srgb) {
    auto image = create(srgb ? ImageFormat::R8G8B8A8UnormSrgb : ImageFormat::R8G8B8A8Unorm, 4, 4, 1);
    if (!image) return image;
    auto frame = image->create_frame();
    if (!frame) return std::unexpected(frame.error());
    const std::uint8_t pixel[4] = {unorm8_from_float(r), unorm8_from_float(g), unorm8_from_float(b),
                                   unorm8_from_float(a)};
    // i % 4 repeats the four channel bytes across every pixel of the frame.
    for (std::size_t i = 0; i < frame->size(); ++i) (*frame)[i] = pixel[i % 4];
    return image;
}

std::uint64_t Image::frame_size() const { return mip_chain_size(format, width, height, mip_count); }

TextureResult<std::span<std::uint8_t>> Image::create_frame() {
    const std::uint64_t size = frame_size();
    // Checked again because width, height, format and mip_count are public fields that may have
    // changed since create.
    if (size > MAX_FRAME_BYTES) return std::unexpected(TextureError::InvalidDimensions{width, height});
    try {
        std::vector<std::uint8_t> frame(size, 0);
        frames.push_back(std::move(frame));
    } catch (const std::bad_alloc&) {
        return std::unexpected(TextureError::Allocation{size});
    }
    return std::span<std::uint8_t>(frames.back());
}

TextureResult<void> Image::set_format(ImageFormat new_format) {
    // With mip_count 0 the size comparison is skipped and any relabel succeeds.
    if (mip_count != 0 && mip_chain_size(new_format, width, height, mip_count) != frame_size()) {
        return std::unexpected(TextureError::FormatMismatch{new_format});
    }
    format = new_format;
    return {};
}

}  // namespace quarn
