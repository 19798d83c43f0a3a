// Conversion of one image frame on the GPU: the top mip level is drawn once through the converter
// shader into a texture of the target format and read back. Used by Image::convert for the
// changes of format that no CPU route covers (block-compressed sources, other channel widths or
// number kinds) and for the normal-map Z rebuild and the scale and bias of the options.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

#include "quarn-texture/image.hpp"
#include "quarn-texture/texture_error.hpp"

namespace quarn {

// Converts the top level (width x height) of `frame` from `source` to `target` on the shared GPU
// instance, which is created on first use. Returns the converted level, rows tightly packed.
// Blocks the calling thread until the result is read back; safe to call from several threads.
TextureResult<std::vector<std::uint8_t>> gpu_convert_frame(ImageConvertOptions options,
                                                           VkFormat source, VkFormat target,
                                                           std::uint32_t width,
                                                           std::uint32_t height,
                                                           std::span<const std::uint8_t> frame);

}  // namespace quarn
