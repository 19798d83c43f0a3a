// The facts of every ImageFormat value in one table: its size, whether the GPU can sample it as
// colour, its GPU format with how the GPU reads it and how many channels it has, and its sRGB
// form. The size functions,
// the GPU format mapping and the GPU converter all look them up here.
#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

#include "quarn-texture/image_format.hpp"

namespace quarn {

// How the GPU reads the values of a format.
enum class GpuNumber : std::uint8_t { None, Unorm, Snorm, Float, Integer, Depth };

// Bits of ImageFormatFacts::flags.
inline constexpr std::uint8_t INTEGER_FORMAT = 1;  // UINT, SINT, or a depth format with an integer stencil
inline constexpr std::uint8_t SRGB_FORMAT = 2;
inline constexpr std::uint8_t ONE_CHANNEL_FORMAT = 4;  // its GPU format has a single channel

struct ImageFormatFacts {
    ImageFormat format;
    std::uint8_t bits_per_pixel;  // 0 for block-compressed formats and formats without a size
    std::uint8_t block_bytes;     // bytes of one 4 x 4 block; 0 when not block-compressed
    VkFormat gpu_format;          // VK_FORMAT_UNDEFINED: no GPU counterpart
    GpuNumber gpu_number;
    std::uint8_t flags;
    ImageFormat srgb_form = ImageFormat::Unknown;  // the sRGB variant of a linear format

    bool integer() const { return (flags & INTEGER_FORMAT) != 0; }
    bool srgb() const { return (flags & SRGB_FORMAT) != 0; }
    bool one_channel() const { return (flags & ONE_CHANNEL_FORMAT) != 0; }
};

// The row of a format; numbers that are no ImageFormat get the empty row of format 0.
const ImageFormatFacts& format_facts(ImageFormat format);

// The first row whose GPU format is `format`, or null.
const ImageFormatFacts* gpu_format_facts(VkFormat format);

}  // namespace quarn
