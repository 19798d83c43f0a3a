/*
 * Answers per-format questions by reading the facts table, and sizes surfaces and mip chains from
 * those facts. surface_size uses one of three rules: 4 x 4 blocks, byte-aligned 1-bit rows, or
 * bits rounded up to bytes. mip_chain_size sums it over the sizes mip_dimension yields. Every sum
 * and product saturates at UINT64_MAX instead of wrapping, so a too-large size shows up as the
 * maximum.
 */
#include "quarn-texture/image_format.hpp"

#include <algorithm>
#include <limits>

#include "quarn-texture/image_format_facts.hpp"

namespace quarn {
namespace {

// The value both helpers return on overflow; surface_size checks for it so a saturated bit count
// is not divided down to a plausible size.
constexpr std::uint64_t SATURATED = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SATURATED : product;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? SATURATED : sum;
}

}  // namespace

std::uint32_t bits_per_pixel(ImageFormat format) { return format_facts(format).bits_per_pixel; }

std::uint32_t block_bytes(ImageFormat format) { return format_facts(format).block_bytes; }

bool is_block_compressed(ImageFormat format) { return block_bytes(format) != 0; }

bool is_integer(ImageFormat format) { return format_facts(format).integer(); }

bool is_srgb(ImageFormat format) { return format_facts(format).srgb(); }

ImageFormat srgb_counterpart(ImageFormat format) {
    const ImageFormat srgb = format_facts(format).srgb_form;
    return srgb == ImageFormat::Unknown ? format : srgb;
}

std::uint64_t surface_size(ImageFormat format, std::uint32_t width, std::uint32_t height) {
    if (const std::uint64_t block = block_bytes(format); block != 0) {
        // Partial blocks count whole: a 5 x 3 BC1 surface is 2 x 1 blocks of 8 bytes, 16 bytes.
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
    // Rounds up to whole bytes: 3 x 1 pixels at 12 bits is 36 bits, 4 bytes plus 1, so 5; a
    // saturated count stays saturated.
    return bits == SATURATED ? SATURATED : bits / 8 + (bits % 8 != 0);
}

std::uint32_t mip_dimension(std::uint32_t size, std::uint32_t level) {
    if (level == 0) return size;
    // A shift by 32 or more is undefined on a 32-bit value, so these levels return 1 directly.
    if (level >= 32) return 1;
    return std::max<std::uint32_t>(size >> level, 1);
}

std::uint64_t mip_chain_size(ImageFormat format, std::uint32_t width, std::uint32_t height, std::uint32_t mip_count) {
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
