// The GPU texture format that holds the pixels of an ImageFormat, for GPU conversion and preview.
#pragma once

#include <vulkan/vulkan.h>

#include "quarn-texture/image_format.hpp"
#include "quarn-texture/texture_error.hpp"

namespace quarn {

// The Vulkan format of the same channels, widths and number kind. Typeless formats take the UNORM
// form, except the 32-bit-channel ones, which take UINT. No counterpart: UnsupportedFormat.
TextureResult<VkFormat> to_gpu_format(ImageFormat format);

}  // namespace quarn
