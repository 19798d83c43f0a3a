#include "quarn-texture/gpu_converter.hpp"

namespace quarn {

TextureResult<std::vector<std::uint8_t>> gpu_convert_frame(ImageConvertOptions, VkFormat, VkFormat,
                                                           std::uint32_t, std::uint32_t,
                                                           std::span<const std::uint8_t>) {
    return std::unexpected(TextureError::UnsupportedFormat{ImageFormat::Unknown});
}

}  // namespace quarn
