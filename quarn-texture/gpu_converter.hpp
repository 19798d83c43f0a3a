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
// Checked before the GPU is touched: a zero side or one beyond the device's limit is
// InvalidDimensions, a frame shorter than its top level FrameTooShort; integer, depth-stencil
// and block-compressed targets, and formats the device cannot sample or render to, are
// UnsupportedFormat. No GPU instance, a lost device or a wait that does not end is
// ConversionFailed.
TextureResult<std::vector<std::uint8_t>> gpu_convert_frame(ImageConvertOptions options, VkFormat source,
                                                           VkFormat target, std::uint32_t width, std::uint32_t height,
                                                           std::span<const std::uint8_t> frame);

// The sampler, layouts and pipelines are built once per target format and shader entry point and
// kept. Dropping them makes the next conversions build them anew (the benchmarks compare both).
void gpu_converter_clear_cache();

}  // namespace quarn
