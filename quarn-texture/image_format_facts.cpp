/*
 * Holds one constant ImageFormatFacts row per format value, 0 to 119 and then 1024 to 1026, laid
 * out so a format's row is found by index rather than by search. format_facts turns a format
 * number into that index and falls back to row 0 for any number outside both ranges, so callers
 * always get a row and read zeros instead of failing. gpu_format_facts goes the other way, from a
 * VkFormat to a row, by a scan in table order. A compile-time check ties each row's format field
 * to its position, so an added, dropped or reordered row that breaks the index mapping stops the
 * build.
 */
#include "quarn-texture/image_format_facts.hpp"

#include <array>

namespace quarn {
namespace {

using F = ImageFormat;
using G = GpuNumber;

// One row per value 0 to 119 (DXGI numbering and sizes), then 1024 to 1026. GPU formats keep the
// channels, widths and number kind; typeless formats take the UNORM form, except the
// 32-bit-channel ones, which take UINT. The unsigned BC6H format reads as unorm, as the
// converter's range mapping expects.
constexpr std::array<ImageFormatFacts, 123> FACTS{{
    {F::Unknown, 0, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::R32G32B32A32Typeless, 128, 0, VK_FORMAT_R32G32B32A32_UINT, G::Integer, 0},
    {F::R32G32B32A32Float, 128, 0, VK_FORMAT_R32G32B32A32_SFLOAT, G::Float, 0},
    {F::R32G32B32A32Uint, 128, 0, VK_FORMAT_R32G32B32A32_UINT, G::Integer, INTEGER_FORMAT},
    {F::R32G32B32A32Sint, 128, 0, VK_FORMAT_R32G32B32A32_SINT, G::Integer, INTEGER_FORMAT},
    {F::R32G32B32Typeless, 96, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::R32G32B32Float, 96, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::R32G32B32Uint, 96, 0, VK_FORMAT_UNDEFINED, G::None, INTEGER_FORMAT},
    {F::R32G32B32Sint, 96, 0, VK_FORMAT_UNDEFINED, G::None, INTEGER_FORMAT},
    {F::R16G16B16A16Typeless, 64, 0, VK_FORMAT_R16G16B16A16_UNORM, G::Unorm, 0},
    {F::R16G16B16A16Float, 64, 0, VK_FORMAT_R16G16B16A16_SFLOAT, G::Float, 0},
    {F::R16G16B16A16Unorm, 64, 0, VK_FORMAT_R16G16B16A16_UNORM, G::Unorm, 0},
    {F::R16G16B16A16Uint, 64, 0, VK_FORMAT_R16G16B16A16_UINT, G::Integer, INTEGER_FORMAT},
    {F::R16G16B16A16Snorm, 64, 0, VK_FORMAT_R16G16B16A16_SNORM, G::Snorm, 0},
    {F::R16G16B16A16Sint, 64, 0, VK_FORMAT_R16G16B16A16_SINT, G::Integer, INTEGER_FORMAT},
    {F::R32G32Typeless, 64, 0, VK_FORMAT_R32G32_UINT, G::Integer, 0},
    {F::R32G32Float, 64, 0, VK_FORMAT_R32G32_SFLOAT, G::Float, 0},
    {F::R32G32Uint, 64, 0, VK_FORMAT_R32G32_UINT, G::Integer, INTEGER_FORMAT},
    {F::R32G32Sint, 64, 0, VK_FORMAT_R32G32_SINT, G::Integer, INTEGER_FORMAT},
    {F::R32G8X24Typeless, 64, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::D32FloatS8X24Uint, 64, 0, VK_FORMAT_UNDEFINED, G::None, INTEGER_FORMAT},
    {F::R32FloatX8X24Typeless, 64, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::X32TypelessG8X24Uint, 64, 0, VK_FORMAT_UNDEFINED, G::None, INTEGER_FORMAT},
    {F::R10G10B10A2Typeless, 32, 0, VK_FORMAT_A2B10G10R10_UNORM_PACK32, G::Unorm, 0},
    {F::R10G10B10A2Unorm, 32, 0, VK_FORMAT_A2B10G10R10_UNORM_PACK32, G::Unorm, 0},
    {F::R10G10B10A2Uint, 32, 0, VK_FORMAT_A2B10G10R10_UINT_PACK32, G::Integer, INTEGER_FORMAT},
    {F::R11G11B10Float, 32, 0, VK_FORMAT_B10G11R11_UFLOAT_PACK32, G::Float, 0},
    {F::R8G8B8A8Typeless, 32, 0, VK_FORMAT_R8G8B8A8_UNORM, G::Unorm, 0},
    {F::R8G8B8A8Unorm, 32, 0, VK_FORMAT_R8G8B8A8_UNORM, G::Unorm, 0, F::R8G8B8A8UnormSrgb},
    {F::R8G8B8A8UnormSrgb, 32, 0, VK_FORMAT_R8G8B8A8_SRGB, G::Unorm, SRGB_FORMAT},
    {F::R8G8B8A8Uint, 32, 0, VK_FORMAT_R8G8B8A8_UINT, G::Integer, INTEGER_FORMAT},
    {F::R8G8B8A8Snorm, 32, 0, VK_FORMAT_R8G8B8A8_SNORM, G::Snorm, 0},
    {F::R8G8B8A8Sint, 32, 0, VK_FORMAT_R8G8B8A8_SINT, G::Integer, INTEGER_FORMAT},
    {F::R16G16Typeless, 32, 0, VK_FORMAT_R16G16_UNORM, G::Unorm, 0},
    {F::R16G16Float, 32, 0, VK_FORMAT_R16G16_SFLOAT, G::Float, 0},
    {F::R16G16Unorm, 32, 0, VK_FORMAT_R16G16_UNORM, G::Unorm, 0},
    {F::R16G16Uint, 32, 0, VK_FORMAT_R16G16_UINT, G::Integer, INTEGER_FORMAT},
    {F::R16G16Snorm, 32, 0, VK_FORMAT_R16G16_SNORM, G::Snorm, 0},
    {F::R16G16Sint, 32, 0, VK_FORMAT_R16G16_SINT, G::Integer, INTEGER_FORMAT},
    {F::R32Typeless, 32, 0, VK_FORMAT_R32_UINT, G::Integer, ONE_CHANNEL_FORMAT},
    {F::D32Float, 32, 0, VK_FORMAT_D32_SFLOAT, G::Depth, ONE_CHANNEL_FORMAT},
    {F::R32Float, 32, 0, VK_FORMAT_R32_SFLOAT, G::Float, ONE_CHANNEL_FORMAT},
    {F::R32Uint, 32, 0, VK_FORMAT_R32_UINT, G::Integer, INTEGER_FORMAT | ONE_CHANNEL_FORMAT},
    {F::R32Sint, 32, 0, VK_FORMAT_R32_SINT, G::Integer, INTEGER_FORMAT | ONE_CHANNEL_FORMAT},
    {F::R24G8Typeless, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::D24UnormS8Uint, 32, 0, VK_FORMAT_D24_UNORM_S8_UINT, G::Depth, INTEGER_FORMAT},
    {F::R24UnormX8Typeless, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::X24TypelessG8Uint, 32, 0, VK_FORMAT_UNDEFINED, G::None, INTEGER_FORMAT},
    {F::R8G8Typeless, 16, 0, VK_FORMAT_R8G8_UNORM, G::Unorm, 0},
    {F::R8G8Unorm, 16, 0, VK_FORMAT_R8G8_UNORM, G::Unorm, 0},
    {F::R8G8Uint, 16, 0, VK_FORMAT_R8G8_UINT, G::Integer, INTEGER_FORMAT},
    {F::R8G8Snorm, 16, 0, VK_FORMAT_R8G8_SNORM, G::Snorm, 0},
    {F::R8G8Sint, 16, 0, VK_FORMAT_R8G8_SINT, G::Integer, INTEGER_FORMAT},
    {F::R16Typeless, 16, 0, VK_FORMAT_R16_UNORM, G::Unorm, ONE_CHANNEL_FORMAT},
    {F::R16Float, 16, 0, VK_FORMAT_R16_SFLOAT, G::Float, ONE_CHANNEL_FORMAT},
    {F::D16Unorm, 16, 0, VK_FORMAT_D16_UNORM, G::Depth, ONE_CHANNEL_FORMAT},
    {F::R16Unorm, 16, 0, VK_FORMAT_R16_UNORM, G::Unorm, ONE_CHANNEL_FORMAT},
    {F::R16Uint, 16, 0, VK_FORMAT_R16_UINT, G::Integer, INTEGER_FORMAT | ONE_CHANNEL_FORMAT},
    {F::R16Snorm, 16, 0, VK_FORMAT_R16_SNORM, G::Snorm, ONE_CHANNEL_FORMAT},
    {F::R16Sint, 16, 0, VK_FORMAT_R16_SINT, G::Integer, INTEGER_FORMAT | ONE_CHANNEL_FORMAT},
    {F::R8Typeless, 8, 0, VK_FORMAT_R8_UNORM, G::Unorm, ONE_CHANNEL_FORMAT},
    {F::R8Unorm, 8, 0, VK_FORMAT_R8_UNORM, G::Unorm, ONE_CHANNEL_FORMAT},
    {F::R8Uint, 8, 0, VK_FORMAT_R8_UINT, G::Integer, INTEGER_FORMAT | ONE_CHANNEL_FORMAT},
    {F::R8Snorm, 8, 0, VK_FORMAT_R8_SNORM, G::Snorm, ONE_CHANNEL_FORMAT},
    {F::R8Sint, 8, 0, VK_FORMAT_R8_SINT, G::Integer, INTEGER_FORMAT | ONE_CHANNEL_FORMAT},
    {F::A8Unorm, 8, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::R1Unorm, 1, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::R9G9B9E5SharedExp, 32, 0, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, G::Float, 0},
    {F::R8G8B8G8Unorm, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::G8R8G8B8Unorm, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Bc1Typeless, 0, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, G::Unorm, 0},
    {F::Bc1Unorm, 0, 8, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, G::Unorm, 0, F::Bc1UnormSrgb},
    {F::Bc1UnormSrgb, 0, 8, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, G::Unorm, SRGB_FORMAT},
    {F::Bc2Typeless, 0, 16, VK_FORMAT_BC2_UNORM_BLOCK, G::Unorm, 0},
    {F::Bc2Unorm, 0, 16, VK_FORMAT_BC2_UNORM_BLOCK, G::Unorm, 0, F::Bc2UnormSrgb},
    {F::Bc2UnormSrgb, 0, 16, VK_FORMAT_BC2_SRGB_BLOCK, G::Unorm, SRGB_FORMAT},
    {F::Bc3Typeless, 0, 16, VK_FORMAT_BC3_UNORM_BLOCK, G::Unorm, 0},
    {F::Bc3Unorm, 0, 16, VK_FORMAT_BC3_UNORM_BLOCK, G::Unorm, 0, F::Bc3UnormSrgb},
    {F::Bc3UnormSrgb, 0, 16, VK_FORMAT_BC3_SRGB_BLOCK, G::Unorm, SRGB_FORMAT},
    {F::Bc4Typeless, 0, 8, VK_FORMAT_BC4_UNORM_BLOCK, G::Unorm, ONE_CHANNEL_FORMAT},
    {F::Bc4Unorm, 0, 8, VK_FORMAT_BC4_UNORM_BLOCK, G::Unorm, ONE_CHANNEL_FORMAT},
    {F::Bc4Snorm, 0, 8, VK_FORMAT_BC4_SNORM_BLOCK, G::Snorm, ONE_CHANNEL_FORMAT},
    {F::Bc5Typeless, 0, 16, VK_FORMAT_BC5_UNORM_BLOCK, G::Unorm, 0},
    {F::Bc5Unorm, 0, 16, VK_FORMAT_BC5_UNORM_BLOCK, G::Unorm, 0},
    {F::Bc5Snorm, 0, 16, VK_FORMAT_BC5_SNORM_BLOCK, G::Snorm, 0},
    {F::B5G6R5Unorm, 16, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::B5G5R5A1Unorm, 16, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::B8G8R8A8Unorm, 32, 0, VK_FORMAT_B8G8R8A8_UNORM, G::Unorm, 0, F::B8G8R8A8UnormSrgb},
    {F::B8G8R8X8Unorm, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0, F::B8G8R8X8UnormSrgb},
    {F::R10G10B10XrBiasA2Unorm, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::B8G8R8A8Typeless, 32, 0, VK_FORMAT_B8G8R8A8_UNORM, G::Unorm, 0},
    {F::B8G8R8A8UnormSrgb, 32, 0, VK_FORMAT_B8G8R8A8_SRGB, G::Unorm, SRGB_FORMAT},
    {F::B8G8R8X8Typeless, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::B8G8R8X8UnormSrgb, 32, 0, VK_FORMAT_UNDEFINED, G::None, SRGB_FORMAT},
    {F::Bc6hTypeless, 0, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK, G::Unorm, 0},
    {F::Bc6hUf16, 0, 16, VK_FORMAT_BC6H_UFLOAT_BLOCK, G::Unorm, 0},
    {F::Bc6hSf16, 0, 16, VK_FORMAT_BC6H_SFLOAT_BLOCK, G::Float, 0},
    {F::Bc7Typeless, 0, 16, VK_FORMAT_BC7_UNORM_BLOCK, G::Unorm, 0},
    {F::Bc7Unorm, 0, 16, VK_FORMAT_BC7_UNORM_BLOCK, G::Unorm, 0, F::Bc7UnormSrgb},
    {F::Bc7UnormSrgb, 0, 16, VK_FORMAT_BC7_SRGB_BLOCK, G::Unorm, SRGB_FORMAT},
    {F::Ayuv, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Y410, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Y416, 64, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Nv12, 12, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::P010, 24, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::P016, 24, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Opaque420, 12, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Yuy2, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Y210, 64, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Y216, 64, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Nv11, 12, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Ai44, 8, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::Ia44, 8, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::P8, 8, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::A8P8, 16, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::B4G4R4A4Unorm, 16, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F{116}, 16, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F{117}, 16, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F{118}, 24, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F{119}, 0, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::R8G8B8, 24, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::B8G8R8, 24, 0, VK_FORMAT_UNDEFINED, G::None, 0},
    {F::A8R8G8B8, 32, 0, VK_FORMAT_UNDEFINED, G::None, 0},

}};

// Rows 0 to 119 hold the DXGI-numbered formats, so the first own format, 1024, sits at row 120 and
// 1026 at row 122; that is why FACTS has 123 rows.
constexpr std::size_t FIRST_OWN = 120;  // row of 1024

// Checks the whole table at compile time: row i must carry format i below FIRST_OWN and format
// 1024 + (i - 120) from there on, so row 121 must hold 1025 (B8G8R8). A missing, duplicated or
// swapped row shifts every later row and fails here.
constexpr bool rows_in_order() {
    for (std::size_t i = 0; i < FACTS.size(); ++i) {
        // The enum's underlying type is uint32_t, so the cast yields the raw format number to
        // compare with the expected one.
        const auto value = static_cast<std::uint32_t>(FACTS[i].format);
        if (value != (i < FIRST_OWN ? i : 1024 + i - FIRST_OWN)) return false;
    }
    return true;
}
// Because a misplaced row fails the build, format_facts can index FACTS directly without checking
// which format the row holds.
static_assert(rows_in_order(), "a format's row sits at its own index");

}  // namespace

// Maps a format number to its row in constant time. Numbers 0 to 119 index directly, and 1024 to
// 1026 shift down to rows 120 to 122. Every other number reads row 0, whose sizes and flags are
// zero and whose GPU format is undefined.
const ImageFormatFacts& format_facts(ImageFormat format) {
    const auto value = static_cast<std::uint32_t>(format);
    if (value < FIRST_OWN) return FACTS[value];
    // The subtraction runs only once value >= 1024, so it cannot wrap. The bound is the 3 own
    // rows: 1026 gives 2 < 3 and row 122, while 1027 gives 3 and falls through to row 0.
    if (value >= 1024 && value - 1024 < FACTS.size() - FIRST_OWN) return FACTS[value - 1024 + FIRST_OWN];
    // Because of this fallback, bits_per_pixel and block_bytes report 0 for such numbers, and
    // srgb_counterpart returns them unchanged, since row 0's sRGB form is Unknown.
    return FACTS[0];
}

// Linear search over all 123 rows in table order. Several rows share one GPU format, so the first
// of them wins. R8G8B8A8Typeless (row 27) and R8G8B8A8Unorm (row 28) both map to
// VK_FORMAT_R8G8B8A8_UNORM, so that VkFormat returns row 27, which carries no sRGB form.
// Reordering rows changes which facts a caller gets back.
const ImageFormatFacts* gpu_format_facts(VkFormat format) {
    // Many rows, row 0 among them, carry VK_FORMAT_UNDEFINED, so without this early return an
    // undefined VkFormat would match the Unknown row instead of reporting no counterpart.
    if (format == VK_FORMAT_UNDEFINED) return nullptr;
    for (const ImageFormatFacts& facts : FACTS) {
        if (facts.gpu_format == format) return &facts;
    }
    // Null for any VkFormat that no row names; VK_FORMAT_R8G8B8_UNORM, for example, appears in no
    // row.
    return nullptr;
}

}  // namespace quarn
