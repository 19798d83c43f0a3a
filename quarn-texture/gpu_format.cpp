/*
 * Reads the GPU format from the format facts; VK_FORMAT_UNDEFINED there means no counterpart and
 * gives UnsupportedFormat.
 */
#include "quarn-texture/gpu_format.hpp"

#include "quarn-texture/image_format_facts.hpp"

namespace quarn {

TextureResult<VkFormat> to_gpu_format(ImageFormat format) {
    const VkFormat gpu = format_facts(format).gpu_format;
    if (gpu == VK_FORMAT_UNDEFINED) return std::unexpected(TextureError::UnsupportedFormat{format});
    return gpu;
}

}  // namespace quarn
