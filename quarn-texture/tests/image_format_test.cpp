/*
 * Checks the pixel-format helpers against tables written out here. For every value from 0 to 1026,
 * bits_per_pixel, block_bytes, is_block_compressed, surface_size and to_gpu_format must match the
 * map that expected_formats builds. srgb_counterpart and is_srgb must match a list of linear and
 * sRGB pairs. Further tests pin exact surface and mip-chain sizes, including rounding, zero sizes
 * and results too large for 64 bits.
 */
#include "quarn-texture/image_format.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "quarn-texture/gpu_format.hpp"

namespace quarn {
namespace {

// A list of format values that share one size.
struct Group {
    std::vector<std::uint32_t> values;
    std::uint32_t size;  // bits per pixel, or bytes per 4 x 4 block
};

// Inclusive on both ends, so range(1, 4) is 1, 2, 3, 4; first > last gives an empty list.
std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t v = first; v <= last; ++v) out.push_back(v);
    return out;
}

// The defaults stand for a value missing from every table: zero bits, zero block bytes and no GPU
// format.
struct Expected {
    std::uint32_t bits = 0;
    std::uint32_t block = 0;
    std::optional<VkFormat> gpu;
};

// Written out again from the format tables, independently of the library's tables.
std::map<std::uint32_t, Expected> expected_formats() {
    // operator[] creates an entry on first use, so the three passes merge into one Expected per
    // value.
    std::map<std::uint32_t, Expected> out;
    const std::vector<Group> bits{
        {range(1, 4), 128},   {range(5, 8), 96},   {range(9, 22), 64},    {{102, 108, 109}, 64},
        {range(23, 47), 32},  {range(67, 69), 32}, {range(87, 93), 32},   {{100, 101, 107, 1026}, 32},
        {range(48, 59), 16},  {{85, 86}, 16},      {range(114, 117), 16}, {range(60, 65), 8},
        {range(111, 113), 8}, {{66}, 1},           {{103, 106, 110}, 12}, {{104, 105, 118, 1024, 1025}, 24},
    };
    // Block formats are absent from this table, so they keep 0 bits.
    for (const Group& g : bits)
        for (auto v : g.values) out[v].bits = g.size;
    const std::vector<Group> blocks{
        {range(70, 72), 8}, {range(79, 81), 8}, {range(73, 78), 16}, {range(82, 84), 16}, {range(94, 99), 16}};
    for (const Group& g : blocks)
        for (auto v : g.values) out[v].block = g.size;
    // Several values may share a Vulkan format; for example, 1 and 3 both map to
    // R32G32B32A32_UINT. Values left out here expect UnsupportedFormat.
    const std::vector<std::pair<std::vector<std::uint32_t>, VkFormat>> gpu{
        {{1, 3}, VK_FORMAT_R32G32B32A32_UINT},
        {{2}, VK_FORMAT_R32G32B32A32_SFLOAT},
        {{4}, VK_FORMAT_R32G32B32A32_SINT},
        {{9, 11}, VK_FORMAT_R16G16B16A16_UNORM},
        {{10}, VK_FORMAT_R16G16B16A16_SFLOAT},
        {{12}, VK_FORMAT_R16G16B16A16_UINT},
        {{13}, VK_FORMAT_R16G16B16A16_SNORM},
        {{14}, VK_FORMAT_R16G16B16A16_SINT},
        {{15, 17}, VK_FORMAT_R32G32_UINT},
        {{16}, VK_FORMAT_R32G32_SFLOAT},
        {{18}, VK_FORMAT_R32G32_SINT},
        {{23, 24}, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {{25}, VK_FORMAT_A2B10G10R10_UINT_PACK32},
        {{26}, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
        {{27, 28}, VK_FORMAT_R8G8B8A8_UNORM},
        {{29}, VK_FORMAT_R8G8B8A8_SRGB},
        {{30}, VK_FORMAT_R8G8B8A8_UINT},
        {{31}, VK_FORMAT_R8G8B8A8_SNORM},
        {{32}, VK_FORMAT_R8G8B8A8_SINT},
        {{33, 35}, VK_FORMAT_R16G16_UNORM},
        {{34}, VK_FORMAT_R16G16_SFLOAT},
        {{36}, VK_FORMAT_R16G16_UINT},
        {{37}, VK_FORMAT_R16G16_SNORM},
        {{38}, VK_FORMAT_R16G16_SINT},
        {{39, 42}, VK_FORMAT_R32_UINT},
        {{41}, VK_FORMAT_R32_SFLOAT},
        {{43}, VK_FORMAT_R32_SINT},
        {{40}, VK_FORMAT_D32_SFLOAT},
        {{45}, VK_FORMAT_D24_UNORM_S8_UINT},
        {{48, 49}, VK_FORMAT_R8G8_UNORM},
        {{50}, VK_FORMAT_R8G8_UINT},
        {{51}, VK_FORMAT_R8G8_SNORM},
        {{52}, VK_FORMAT_R8G8_SINT},
        {{53, 56}, VK_FORMAT_R16_UNORM},
        {{54}, VK_FORMAT_R16_SFLOAT},
        {{55}, VK_FORMAT_D16_UNORM},
        {{57}, VK_FORMAT_R16_UINT},
        {{58}, VK_FORMAT_R16_SNORM},
        {{59}, VK_FORMAT_R16_SINT},
        {{60, 61}, VK_FORMAT_R8_UNORM},
        {{62}, VK_FORMAT_R8_UINT},
        {{63}, VK_FORMAT_R8_SNORM},
        {{64}, VK_FORMAT_R8_SINT},
        {{67}, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32},
        {{70, 71}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
        {{72}, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
        {{73, 74}, VK_FORMAT_BC2_UNORM_BLOCK},
        {{75}, VK_FORMAT_BC2_SRGB_BLOCK},
        {{76, 77}, VK_FORMAT_BC3_UNORM_BLOCK},
        {{78}, VK_FORMAT_BC3_SRGB_BLOCK},
        {{79, 80}, VK_FORMAT_BC4_UNORM_BLOCK},
        {{81}, VK_FORMAT_BC4_SNORM_BLOCK},
        {{82, 83}, VK_FORMAT_BC5_UNORM_BLOCK},
        {{84}, VK_FORMAT_BC5_SNORM_BLOCK},
        {{87, 90}, VK_FORMAT_B8G8R8A8_UNORM},
        {{91}, VK_FORMAT_B8G8R8A8_SRGB},
        {{94, 95}, VK_FORMAT_BC6H_UFLOAT_BLOCK},
        {{96}, VK_FORMAT_BC6H_SFLOAT_BLOCK},
        {{97, 98}, VK_FORMAT_BC7_UNORM_BLOCK},
        {{99}, VK_FORMAT_BC7_SRGB_BLOCK},
    };
    for (const auto& [values, format] : gpu)
        for (auto v : values) out[v].gpu = format;
    return out;
}

TEST(ImageFormat, EveryValueHasItsSizeClassAndGpuFormat) {
    const auto expected = expected_formats();
    // Covers every value up to the largest listed, 1026, including the gaps the tables skip.
    for (std::uint32_t v = 0; v <= 1026; ++v) {
        SCOPED_TRACE(v);
        const auto format = static_cast<ImageFormat>(v);
        const auto it = expected.find(v);
        // Unlisted values expect the defaults.
        const Expected e = it == expected.end() ? Expected{} : it->second;
        EXPECT_EQ(bits_per_pixel(format), e.bits);
        EXPECT_EQ(block_bytes(format), e.block);
        // A format counts as block-compressed exactly when it has a block size. For the 8 x 4
        // surface below, 32 pixels of b bits take 4b bytes, e.g. 512 for 128 bits or 4 for 1 bit,
        // and a 16-byte block format gives 32.
        EXPECT_EQ(is_block_compressed(format), e.block != 0);
        // An 8 x 4 surface is two blocks, or 32 pixels.
        EXPECT_EQ(surface_size(format, 8, 4), e.block != 0 ? 2u * e.block : 4u * e.bits);
        const auto gpu = to_gpu_format(format);
        if (e.gpu) {
            EXPECT_EQ(gpu, *e.gpu);
        } else {
            // An unsupported value must come back as an error that carries the same format.
            EXPECT_EQ(gpu, std::unexpected(TextureError::UnsupportedFormat{format}));
        }
    }
}

TEST(ImageFormat, SurfaceSizes) {
    struct Case {
        std::uint32_t format, width, height;
        std::uint64_t size;
    };
    // Format 28 is 32-bit, so 3 x 3 is 36 bytes. Format 71 has 8-byte blocks, so 5 x 5 rounds up
    // to 2 x 2 blocks, 32. Format 103 is 12-bit, so 3 x 3 is 108 bits rounded up once to 14 bytes;
    // rounding per row would give 15. 1-bit rows are padded, so 9 x 3 is 2 bytes a row, 6.
    const Case cases[] = {
        {28, 3, 3, 36},
        {71, 5, 5, 32},
        {83, 1, 1, 16},
        {66, 10, 1, 2},
        // 1-bit rows are byte-aligned.
        {66, 10, 2, 4},
        {66, 9, 3, 6},
        {103, 3, 3, 14},
        {1024, 2, 2, 12},
        {0, 64, 64, 0},
        {98, 0, 7, 0},
        // Sizes far past 4 GiB are exact, not wrapped.
        {2, 65536, 65536, 68719476736ull},
        {99, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull},
        {2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFFFFFull},
    };
    // In the last two cases the true size overflows 64 bits; for format 99, 2^30 x 2^30 blocks of
    // 16 bytes is 2^64. Both must come back as the largest 64-bit value.
    for (const Case& c : cases) {
        EXPECT_EQ(surface_size(static_cast<ImageFormat>(c.format), c.width, c.height), c.size)
            << c.format << " " << c.width << "x" << c.height;
    }
}

TEST(ImageFormat, MipChainSizes) {
    // 5 x 3 gives 60, then 2 x 1 gives 8 and 1 x 1 gives 4. Each level halves with truncation.
    EXPECT_EQ(mip_chain_size(ImageFormat::R8G8B8A8Unorm, 5, 3, 3), 60u + 8u + 4u);
    // bc1 8 x 8 is four blocks, 32 bytes. The 4 x 4, 2 x 2 and 1 x 1 levels each still take one
    // whole 8-byte block.
    EXPECT_EQ(mip_chain_size(ImageFormat::Bc1Unorm, 8, 8, 4), 32u + 8u + 8u + 8u);
    // A level count of 0 gives 0 whatever the size.
    EXPECT_EQ(mip_chain_size(ImageFormat::R8G8B8A8Unorm, 4, 4, 0), 0u);
    // Levels below 1 x 1 stay 1 x 1; a huge count is counted, not looped over.
    EXPECT_EQ(mip_chain_size(ImageFormat::R8G8B8A8Unorm, 2, 1, 0xFFFFFFFF), 8u + 4ull * 0xFFFFFFFE);
}

TEST(ImageFormat, SrgbCounterparts) {
    // Each pair is a linear value and its sRGB form, and the loop derives from them what every
    // value from 0 to 1026 should give.
    const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{28, 29}, {71, 72}, {74, 75}, {77, 78},
                                                             {87, 91}, {88, 93}, {98, 99}};
    for (std::uint32_t v = 0; v <= 1026; ++v) {
        const auto format = static_cast<ImageFormat>(v);
        // A value that is not the linear member of a pair maps to itself, sRGB forms included.
        // is_srgb is true only for the second member of a pair.
        std::uint32_t counterpart = v;
        bool srgb = false;
        for (auto [linear, encoded] : pairs) {
            if (linear == v) counterpart = encoded;
            if (encoded == v) srgb = true;
        }
        EXPECT_EQ(static_cast<std::uint32_t>(srgb_counterpart(format)), counterpart) << v;
        EXPECT_EQ(is_srgb(format), srgb) << v;
    }
}

}  // namespace
}  // namespace quarn
