// The GPU route of Image::convert and the GPU halves of the pixel transforms, end to end on the
// shared GPU instance.
#include <cstdint>
#include <string>
#include <vector>

#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "quarn-texture/gpu_format.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using Bytes = std::vector<std::uint8_t>;
using F = ImageFormat;
using GpuImageRouteTest = testing::GpuTest;

// A BC1 block of one 565 colour (every index 0).
Bytes bc1_block(std::uint16_t color) {
    const auto lo = std::uint8_t(color & 0xFF), hi = std::uint8_t(color >> 8);
    return {lo, hi, lo, hi, 0, 0, 0, 0};
}

// The bytes a 565 colour decodes to.
Bytes rgba_of(std::uint16_t color) {
    const int r = color >> 11, g = (color >> 5) & 63, b = color & 31;
    return {std::uint8_t(r << 3 | r >> 2), std::uint8_t(g << 2 | g >> 4), std::uint8_t(b << 3 | b >> 2), 255};
}

void expect_every_pixel(const Bytes& frame, const Bytes& pixel, int tolerance, const std::string& what) {
    ASSERT_EQ(frame.size() % pixel.size(), 0u) << what;
    for (std::size_t at = 0; at < frame.size(); ++at) {
        EXPECT_NEAR(frame[at], pixel[at % pixel.size()], tolerance) << what << ", byte " << at;
    }
}

TEST_F(GpuImageRouteTest, ConvertsEveryFrameOfACubeMapToOneLevel) {
    // 8 x 4 BC1 with three levels: 16 + 8 + 8 bytes a frame; each frame its own colour, the
    // lower levels filled with bytes that would show if they were read.
    const std::uint16_t colors[] = {0xF800, 0x07E0, 0x001F, 0xFFE0, 0x8410, 0x1234};
    std::vector<Bytes> frames;
    for (const std::uint16_t color : colors) {
        Bytes frame = bc1_block(color);
        const Bytes second = bc1_block(color);
        frame.insert(frame.end(), second.begin(), second.end());
        frame.resize(32, 0xAB);
        frames.push_back(frame);
    }
    Image image = test::image_of(F::Bc1Unorm, 8, 4, 3, frames);
    ASSERT_TRUE(image.convert(F::R8G8B8A8Unorm).has_value());
    EXPECT_EQ(image.format, F::R8G8B8A8Unorm);
    EXPECT_EQ(image.mip_count, 1u);
    ASSERT_EQ(image.frames.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_EQ(image.frames[i].size(), 8u * 4 * 4);
        expect_every_pixel(image.frames[i], rgba_of(colors[i]), 0, "frame " + std::to_string(i));
    }
}

// Every format with a GPU counterpart converts to and from 8-bit RGBA, except those the GPU can
// neither sample nor render as colour, and the targets it cannot render to.
TEST_F(GpuImageRouteTest, EveryFormatWithAGpuCounterpartConverts) {
    // Integer formats, the 32-bit typeless ones (their GPU form is unsigned integer) and depth.
    const auto refused_anywhere = [](ImageFormat f) {
        return is_integer(f) || f == F::R32G32B32A32Typeless || f == F::R32G32Typeless || f == F::R32Typeless ||
               f == F::D32Float || f == F::D16Unorm;
    };
    // Block-compressed targets, and shared-exponent floats, which no GPU renders to.
    const auto refused_as_target = [](ImageFormat f) { return is_block_compressed(f) || f == F::R9G9B9E5SharedExp; };
    std::vector<ImageFormat> formats;
    for (std::uint32_t value = 1; value <= 1026; ++value) {
        const auto format = static_cast<ImageFormat>(value);
        if (format != F::R8G8B8A8Unorm && to_gpu_format(format).has_value()) formats.push_back(format);
    }
    for (const ImageFormat format : formats) {
        const auto value = std::to_string(static_cast<std::uint32_t>(format));
        auto source = Image::create(format, 4, 4, 1);
        ASSERT_TRUE(source.has_value() && source->create_frame().has_value()) << value;
        const auto from = source->convert(F::R8G8B8A8Unorm);
        EXPECT_EQ(from.has_value(), !refused_anywhere(format)) << "from " << value;
        if (from) {
            EXPECT_EQ(source->frames[0].size(), 64u) << "from " << value;
        }

        auto target = Image::create(F::R8G8B8A8Unorm, 4, 4, 1);
        ASSERT_TRUE(target.has_value() && target->create_frame().has_value());
        const auto to = target->convert(format);
        EXPECT_EQ(to.has_value(), !refused_anywhere(format) && !refused_as_target(format)) << "to " << value;
    }
}

TEST_F(GpuImageRouteTest, ConvertPassesItsOptionsToTheGpu) {
    // BC5 with both channels 128: the Z rebuild of a flat normal.
    const Bytes flat = {128, 128, 0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 0, 0, 0, 0};
    struct Case {
        ImageConvertOptions::Kind kind;
        Bytes pixel;
    };
    const Case cases[] = {
        {ImageConvertOptions::None, {128, 128, 0, 255}},
        {ImageConvertOptions::ReconstructZIfBc5, {128, 128, 255, 255}},
        {ImageConvertOptions::ReconstructZIfBc5InvertY, {128, 127, 255, 255}},
    };
    for (const Case& c : cases) {
        Image image = test::image_of(F::Bc5Unorm, 4, 4, 1, {flat});
        ASSERT_TRUE(image.convert(F::R8G8B8A8Unorm, {c.kind, 1.0f, 0.0f}).has_value());
        expect_every_pixel(image.frames[0], c.pixel, 1, "kind " + std::to_string(c.kind));
    }
}

TEST_F(GpuImageRouteTest, ScaleAndBiasOfBlockAndSrgbImagesGoThroughTheGpu) {
    struct Case {
        std::string name;
        Image image;
        float scale;
        float bias;
        ImageFormat format;  // afterwards
        Bytes pixel;         // afterwards, every pixel
        std::size_t frame_bytes;
    };
    // 565 grey (16, 32, 16) decodes to 132, 130, 132.
    const Bytes grey = bc1_block(0x8410);
    Bytes grey_mips = grey;
    grey_mips.resize(24, 0xAB);
    const Case cases[] = {
        {"BC1 unorm",
         test::image_of(F::Bc1Unorm, 4, 4, 3, {grey_mips, grey_mips}),
         0.5f,
         0.25f,
         F::R8G8B8A8Unorm,
         {130, 129, 130, 255},
         64},
        // Linear arithmetic on the decoded sRGB values, encoded again by the sRGB target.
        {"BC1 sRGB",
         test::image_of(F::Bc1UnormSrgb, 4, 4, 1, {grey}),
         1.0f,
         0.0f,
         F::R8G8B8A8UnormSrgb,
         {132, 130, 132, 255},
         64},
        // Decoded to linear bytes on the GPU, scaled and encoded back on the CPU.
        {"8-bit sRGB",
         test::image_of(F::R8G8B8A8UnormSrgb, 1, 1, 1, {{128, 64, 188, 77}}),
         1.0f,
         0.0f,
         F::R8G8B8A8UnormSrgb,
         {128, 64, 188, 77},
         4},
    };
    for (const Case& c : cases) {
        Image image = c.image;
        ASSERT_TRUE(image.transform_pixels({PixelTransform::ScaleBias, c.scale, c.bias})) << c.name;
        EXPECT_EQ(image.format, c.format) << c.name;
        EXPECT_EQ(image.mip_count, 1u) << c.name;
        ASSERT_EQ(image.frames.size(), c.image.frames.size()) << c.name;
        for (const Bytes& frame : image.frames) {
            ASSERT_EQ(frame.size(), c.frame_bytes) << c.name;
            // An 8-bit sRGB byte survives the linear detour only to within a step or two.
            expect_every_pixel(frame, c.pixel, c.image.format == F::R8G8B8A8UnormSrgb ? 2 : 1, c.name);
        }
    }
}

}  // namespace
}  // namespace quarn
