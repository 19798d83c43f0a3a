#include "quarn-texture/image_format.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace quarn {
namespace {

struct FormatRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t value;
};

// Bits per pixel of the uncompressed formats, as DXGI sizes them; unlisted values have none.
constexpr std::array kBitsPerPixel{
    FormatRange{1, 4, 128},     FormatRange{5, 8, 96},      FormatRange{9, 22, 64},
    FormatRange{102, 102, 64},  FormatRange{108, 109, 64},  FormatRange{23, 47, 32},
    FormatRange{67, 69, 32},    FormatRange{87, 93, 32},    FormatRange{100, 101, 32},
    FormatRange{107, 107, 32},  FormatRange{1026, 1026, 32}, FormatRange{48, 59, 16},
    FormatRange{85, 86, 16},    FormatRange{114, 117, 16},  FormatRange{60, 65, 8},
    FormatRange{111, 113, 8},   FormatRange{66, 66, 1},     FormatRange{103, 103, 12},
    FormatRange{106, 106, 12},  FormatRange{110, 110, 12},  FormatRange{104, 105, 24},
    FormatRange{118, 118, 24},  FormatRange{1024, 1025, 24},
};

// Bytes per 4 x 4 block: BC1 and BC4 hold 8, BC2, BC3, BC5, BC6H and BC7 hold 16.
constexpr std::array kBlockBytes{
    FormatRange{70, 72, 8},   FormatRange{79, 81, 8},   FormatRange{73, 78, 16},
    FormatRange{82, 84, 16},  FormatRange{94, 99, 16},
};

constexpr std::uint32_t lookup(std::span<const FormatRange> table, ImageFormat format) {
    const auto v = static_cast<std::uint32_t>(format);
    for (const FormatRange& range : table) {
        if (v >= range.first && v <= range.last) return range.value;
    }
    return 0;
}

// The UINT and SINT formats and the depth-stencil formats whose stencil is an integer.
constexpr std::array<std::uint32_t, 25> kIntegerFormats{3,  4,  7,  8,  12, 14, 17, 18, 20,
                                                        22, 25, 30, 32, 36, 38, 42, 43, 45,
                                                        47, 50, 52, 57, 59, 62, 64};

struct SrgbPair {
    ImageFormat linear;
    ImageFormat srgb;
};

constexpr std::array kSrgbPairs{
    SrgbPair{ImageFormat::R8G8B8A8Unorm, ImageFormat::R8G8B8A8UnormSrgb},
    SrgbPair{ImageFormat::Bc1Unorm, ImageFormat::Bc1UnormSrgb},
    SrgbPair{ImageFormat::Bc2Unorm, ImageFormat::Bc2UnormSrgb},
    SrgbPair{ImageFormat::Bc3Unorm, ImageFormat::Bc3UnormSrgb},
    SrgbPair{ImageFormat::B8G8R8A8Unorm, ImageFormat::B8G8R8A8UnormSrgb},
    SrgbPair{ImageFormat::B8G8R8X8Unorm, ImageFormat::B8G8R8X8UnormSrgb},
    SrgbPair{ImageFormat::Bc7Unorm, ImageFormat::Bc7UnormSrgb},
};

constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? kSaturated : product;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kSaturated : sum;
}

}  // namespace

std::uint32_t bits_per_pixel(ImageFormat format) { return lookup(kBitsPerPixel, format); }

std::uint32_t block_bytes(ImageFormat format) { return lookup(kBlockBytes, format); }

bool is_block_compressed(ImageFormat format) { return block_bytes(format) != 0; }

bool is_integer(ImageFormat format) {
    return std::ranges::find(kIntegerFormats, static_cast<std::uint32_t>(format)) !=
           kIntegerFormats.end();
}

bool is_srgb(ImageFormat format) {
    return std::ranges::any_of(kSrgbPairs, [&](const SrgbPair& p) { return p.srgb == format; });
}

ImageFormat srgb_counterpart(ImageFormat format) {
    for (const SrgbPair& pair : kSrgbPairs) {
        if (pair.linear == format) return pair.srgb;
    }
    return format;
}

std::uint64_t surface_size(ImageFormat format, std::uint32_t width, std::uint32_t height) {
    if (const std::uint64_t block = block_bytes(format); block != 0) {
        const std::uint64_t columns = (std::uint64_t{width} + 3) / 4;
        const std::uint64_t rows = (std::uint64_t{height} + 3) / 4;
        return saturating_mul(columns * rows, block);
    }
    if (format == ImageFormat::R1Unorm) {
        // Each row of a 1-bit surface starts on a byte boundary.
        return (std::uint64_t{width} + 7) / 8 * height;
    }
    // w * h < 2^64, so only the multiplication by the bits can overflow.
    const std::uint64_t bits = saturating_mul(std::uint64_t{width} * height, bits_per_pixel(format));
    return bits == kSaturated ? kSaturated : bits / 8 + (bits % 8 != 0);
}

std::uint32_t mip_dimension(std::uint32_t size, std::uint32_t level) {
    if (level == 0) return size;
    if (level >= 32) return 1;
    return std::max<std::uint32_t>(size >> level, 1);
}

std::uint64_t mip_chain_size(ImageFormat format, std::uint32_t width, std::uint32_t height,
                             std::uint32_t mip_count) {
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < mip_count; ++level) {
        const std::uint32_t w = mip_dimension(width, level);
        const std::uint32_t h = mip_dimension(height, level);
        if (level > 0 && w == 1 && h == 1) {
            // Every further level is 1 x 1 too; a huge mip count must not mean a long loop.
            return saturating_add(total, saturating_mul(mip_count - level, surface_size(format, 1, 1)));
        }
        total = saturating_add(total, surface_size(format, w, h));
    }
    return total;
}

}  // namespace quarn
