#include "quarn-texture/gpu_format.hpp"

#include <array>

namespace quarn {
namespace {

struct GpuFormatEntry {
    ImageFormat format;
    VkFormat gpu;
};

using F = ImageFormat;

// The GPU format of the same channels, bit widths and number kind. Typeless formats take the
// UNORM form, except the 32-bit-channel ones, which take UINT.
constexpr std::array kGpuFormats{
    GpuFormatEntry{F::R32G32B32A32Typeless, VK_FORMAT_R32G32B32A32_UINT},
    GpuFormatEntry{F::R32G32B32A32Float, VK_FORMAT_R32G32B32A32_SFLOAT},
    GpuFormatEntry{F::R32G32B32A32Uint, VK_FORMAT_R32G32B32A32_UINT},
    GpuFormatEntry{F::R32G32B32A32Sint, VK_FORMAT_R32G32B32A32_SINT},
    GpuFormatEntry{F::R16G16B16A16Typeless, VK_FORMAT_R16G16B16A16_UNORM},
    GpuFormatEntry{F::R16G16B16A16Float, VK_FORMAT_R16G16B16A16_SFLOAT},
    GpuFormatEntry{F::R16G16B16A16Unorm, VK_FORMAT_R16G16B16A16_UNORM},
    GpuFormatEntry{F::R16G16B16A16Uint, VK_FORMAT_R16G16B16A16_UINT},
    GpuFormatEntry{F::R16G16B16A16Snorm, VK_FORMAT_R16G16B16A16_SNORM},
    GpuFormatEntry{F::R16G16B16A16Sint, VK_FORMAT_R16G16B16A16_SINT},
    GpuFormatEntry{F::R32G32Typeless, VK_FORMAT_R32G32_UINT},
    GpuFormatEntry{F::R32G32Float, VK_FORMAT_R32G32_SFLOAT},
    GpuFormatEntry{F::R32G32Uint, VK_FORMAT_R32G32_UINT},
    GpuFormatEntry{F::R32G32Sint, VK_FORMAT_R32G32_SINT},
    GpuFormatEntry{F::R10G10B10A2Typeless, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    GpuFormatEntry{F::R10G10B10A2Unorm, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    GpuFormatEntry{F::R10G10B10A2Uint, VK_FORMAT_A2B10G10R10_UINT_PACK32},
    GpuFormatEntry{F::R11G11B10Float, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
    GpuFormatEntry{F::R8G8B8A8Typeless, VK_FORMAT_R8G8B8A8_UNORM},
    GpuFormatEntry{F::R8G8B8A8Unorm, VK_FORMAT_R8G8B8A8_UNORM},
    GpuFormatEntry{F::R8G8B8A8UnormSrgb, VK_FORMAT_R8G8B8A8_SRGB},
    GpuFormatEntry{F::R8G8B8A8Uint, VK_FORMAT_R8G8B8A8_UINT},
    GpuFormatEntry{F::R8G8B8A8Snorm, VK_FORMAT_R8G8B8A8_SNORM},
    GpuFormatEntry{F::R8G8B8A8Sint, VK_FORMAT_R8G8B8A8_SINT},
    GpuFormatEntry{F::R16G16Typeless, VK_FORMAT_R16G16_UNORM},
    GpuFormatEntry{F::R16G16Float, VK_FORMAT_R16G16_SFLOAT},
    GpuFormatEntry{F::R16G16Unorm, VK_FORMAT_R16G16_UNORM},
    GpuFormatEntry{F::R16G16Uint, VK_FORMAT_R16G16_UINT},
    GpuFormatEntry{F::R16G16Snorm, VK_FORMAT_R16G16_SNORM},
    GpuFormatEntry{F::R16G16Sint, VK_FORMAT_R16G16_SINT},
    GpuFormatEntry{F::R32Typeless, VK_FORMAT_R32_UINT},
    GpuFormatEntry{F::D32Float, VK_FORMAT_D32_SFLOAT},
    GpuFormatEntry{F::R32Float, VK_FORMAT_R32_SFLOAT},
    GpuFormatEntry{F::R32Uint, VK_FORMAT_R32_UINT},
    GpuFormatEntry{F::R32Sint, VK_FORMAT_R32_SINT},
    GpuFormatEntry{F::D24UnormS8Uint, VK_FORMAT_D24_UNORM_S8_UINT},
    GpuFormatEntry{F::R8G8Typeless, VK_FORMAT_R8G8_UNORM},
    GpuFormatEntry{F::R8G8Unorm, VK_FORMAT_R8G8_UNORM},
    GpuFormatEntry{F::R8G8Uint, VK_FORMAT_R8G8_UINT},
    GpuFormatEntry{F::R8G8Snorm, VK_FORMAT_R8G8_SNORM},
    GpuFormatEntry{F::R8G8Sint, VK_FORMAT_R8G8_SINT},
    GpuFormatEntry{F::R16Typeless, VK_FORMAT_R16_UNORM},
    GpuFormatEntry{F::R16Float, VK_FORMAT_R16_SFLOAT},
    GpuFormatEntry{F::D16Unorm, VK_FORMAT_D16_UNORM},
    GpuFormatEntry{F::R16Unorm, VK_FORMAT_R16_UNORM},
    GpuFormatEntry{F::R16Uint, VK_FORMAT_R16_UINT},
    GpuFormatEntry{F::R16Snorm, VK_FORMAT_R16_SNORM},
    GpuFormatEntry{F::R16Sint, VK_FORMAT_R16_SINT},
    GpuFormatEntry{F::R8Typeless, VK_FORMAT_R8_UNORM},
    GpuFormatEntry{F::R8Unorm, VK_FORMAT_R8_UNORM},
    GpuFormatEntry{F::R8Uint, VK_FORMAT_R8_UINT},
    GpuFormatEntry{F::R8Snorm, VK_FORMAT_R8_SNORM},
    GpuFormatEntry{F::R8Sint, VK_FORMAT_R8_SINT},
    GpuFormatEntry{F::R9G9B9E5SharedExp, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32},
    GpuFormatEntry{F::Bc1Typeless, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    GpuFormatEntry{F::Bc1Unorm, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
    GpuFormatEntry{F::Bc1UnormSrgb, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    GpuFormatEntry{F::Bc2Typeless, VK_FORMAT_BC2_UNORM_BLOCK},
    GpuFormatEntry{F::Bc2Unorm, VK_FORMAT_BC2_UNORM_BLOCK},
    GpuFormatEntry{F::Bc2UnormSrgb, VK_FORMAT_BC2_SRGB_BLOCK},
    GpuFormatEntry{F::Bc3Typeless, VK_FORMAT_BC3_UNORM_BLOCK},
    GpuFormatEntry{F::Bc3Unorm, VK_FORMAT_BC3_UNORM_BLOCK},
    GpuFormatEntry{F::Bc3UnormSrgb, VK_FORMAT_BC3_SRGB_BLOCK},
    GpuFormatEntry{F::Bc4Typeless, VK_FORMAT_BC4_UNORM_BLOCK},
    GpuFormatEntry{F::Bc4Unorm, VK_FORMAT_BC4_UNORM_BLOCK},
    GpuFormatEntry{F::Bc4Snorm, VK_FORMAT_BC4_SNORM_BLOCK},
    GpuFormatEntry{F::Bc5Typeless, VK_FORMAT_BC5_UNORM_BLOCK},
    GpuFormatEntry{F::Bc5Unorm, VK_FORMAT_BC5_UNORM_BLOCK},
    GpuFormatEntry{F::Bc5Snorm, VK_FORMAT_BC5_SNORM_BLOCK},
    GpuFormatEntry{F::B8G8R8A8Unorm, VK_FORMAT_B8G8R8A8_UNORM},
    GpuFormatEntry{F::B8G8R8A8Typeless, VK_FORMAT_B8G8R8A8_UNORM},
    GpuFormatEntry{F::B8G8R8A8UnormSrgb, VK_FORMAT_B8G8R8A8_SRGB},
    GpuFormatEntry{F::Bc6hTypeless, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    GpuFormatEntry{F::Bc6hUf16, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    GpuFormatEntry{F::Bc6hSf16, VK_FORMAT_BC6H_SFLOAT_BLOCK},
    GpuFormatEntry{F::Bc7Typeless, VK_FORMAT_BC7_UNORM_BLOCK},
    GpuFormatEntry{F::Bc7Unorm, VK_FORMAT_BC7_UNORM_BLOCK},
    GpuFormatEntry{F::Bc7UnormSrgb, VK_FORMAT_BC7_SRGB_BLOCK},
};

}  // namespace

TextureResult<VkFormat> to_gpu_format(ImageFormat format) {
    for (const GpuFormatEntry& entry : kGpuFormats) {
        if (entry.format == format) return entry.gpu;
    }
    return std::unexpected(TextureError::UnsupportedFormat{format});
}

}  // namespace quarn
