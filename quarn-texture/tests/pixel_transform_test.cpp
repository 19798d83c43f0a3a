/*
 * Tests the CPU pixel transforms on in-memory images. These are rebuilding Z of a normal map from
 * R and G (optionally flipping Y), and a scale-and-bias on each colour byte through a 256-entry
 * table. Each case checks the bytes, the format and the level count afterwards. Trailing bytes
 * that do not make a whole pixel are kept, and a refused call leaves the image untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarn-texture/image.hpp"
#include "quarn-texture/pixel_transform_tables.hpp"
#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using Bytes = std::vector<std::uint8_t>;
using test::image_of;

// Input R and G, and the RGBA expected without and with Y inverted.
struct NormalCase {
    std::uint8_t r, g;
    std::array<std::uint8_t, 4> plain, inverted;
};

TEST(PixelTransform, NormalZRebuild) {
    // For (64, 192): x ≈ -0.498 and y ≈ 0.506, so z = sqrt(1 - 0.248 - 0.256) ≈ 0.704, which gives
    // (0.704 * 0.5 + 0.5) * 255 ≈ 217. (255, 255) lies outside the disc, is scaled to length 1 as
    // (0.707, 0.707, 0) and gives 218, 218, 128. With inversion G comes out as 255 minus the plain
    // G.
    const NormalCase cases[] = {
        {128, 128, {128, 128, 255, 255}, {128, 127, 255, 255}},
        {255, 255, {218, 218, 128, 255}, {218, 37, 128, 255}},  // outside the unit disc
        {0, 0, {37, 37, 128, 255}, {37, 218, 128, 255}},
        {64, 192, {64, 192, 217, 255}, {64, 63, 217, 255}},
    };
    for (const bool invert : {false, true}) {
        Bytes frame, expected;
        for (const NormalCase& c : cases) {
            frame.insert(frame.end(), {c.r, c.g, 9, 9});  // old B and A are ignored
            const auto& out = invert ? c.inverted : c.plain;
            expected.insert(expected.end(), out.begin(), out.end());
        }
        // These two bytes do not make a pixel; the transform must pass over them unchanged.
        frame.insert(frame.end(), {5, 6});  // a partial pixel stays
        expected.insert(expected.end(), {5, 6});
        // Both frames must be transformed the same way.
        auto image = image_of(F::R8G8B8A8Unorm, 2, 2, 1, {frame, frame});
        const PixelTransform transform{invert ? PixelTransform::ReconstructZInvertY : PixelTransform::ReconstructZ};
        ASSERT_TRUE(image.transform_pixels(transform));
        EXPECT_EQ(image.format, F::R8G8B8A8Unorm);
        EXPECT_EQ(image.mip_count, 1u);
        EXPECT_EQ(image.frames, (std::vector<Bytes>{expected, expected})) << "invert " << invert;
    }
}

TEST(PixelTransform, NormalZRebuildNeedsRgba) {
    // Only R8G8B8A8Unorm is accepted, so even a swizzled or sRGB byte layout is refused, naming
    // its own format.
    for (const F format : {F::B8G8R8A8Unorm, F::R8G8B8A8UnormSrgb, F::Bc5Unorm}) {
        auto image = image_of(format, 1, 1, 1, {{1, 2, 3, 4}});
        EXPECT_EQ(image.transform_pixels({PixelTransform::ReconstructZ}),
                  std::unexpected(TextureError::UnsupportedFormat{format}));
        EXPECT_EQ(image.format, format);
        EXPECT_EQ(image.frames[0], (Bytes{1, 2, 3, 4}));
    }
}

TEST(PixelTransform, ScaleBiasOnLinearBytes) {
    struct Case {
        float scale, bias;
        Bytes out;  // for the bytes 0, 64, 128, 192, 255
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.5/0.25 on 64: 64/255 * 0.5 + 0.25 ≈ 0.3755, times 255 plus 0.5 is 96.25, which gives 96.
    // 2/-0.5 on 128: ≈ 0.5039, which gives 129. With NaN every byte is 0. With an infinite scale
    // every nonzero byte becomes 255.
    const Case cases[] = {
        {0.5f, 0.25f, {64, 96, 128, 160, 191}}, {2.0f, -0.5f, {0, 1, 129, 255, 255}},
        {1.0f, 0.0f, {0, 64, 128, 192, 255}},   {nan, 0.0f, {0, 0, 0, 0, 0}},
        {inf, 0.0f, {0, 255, 255, 255, 255}},  // 0 * inf is NaN: black
    };
    const Bytes in{0, 64, 128, 192, 255};
    for (const Case& c : cases) {
        Bytes frame, expected;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // A distinct alpha per pixel shows that alpha is passed through, not scaled.
            const auto alpha = static_cast<std::uint8_t>(200 + i);
            frame.insert(frame.end(), {in[i], in[i], in[i], alpha});
            expected.insert(expected.end(), {c.out[i], c.out[i], c.out[i], alpha});
        }
        frame.insert(frame.end(), {7, 7, 7});
        expected.insert(expected.end(), {7, 7, 7});
        auto image = image_of(F::R8G8B8A8Unorm, 5, 1, 1, {frame});
        ASSERT_TRUE(image.transform_pixels({PixelTransform::ScaleBias, c.scale, c.bias}));
        EXPECT_EQ(image.format, F::R8G8B8A8Unorm);
        EXPECT_EQ(image.frames[0], expected) << c.scale << " " << c.bias;
    }
}

TEST(PixelTransform, ScaleBiasIdentityKeepsEveryByte) {
    // With scale 1 and bias 0 the table must map each byte to itself.
    const auto table = scale_bias_table(1.0f, 0.0f, false);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(table[c], c);
}

TEST(PixelTransform, ScaleBiasEncodesSrgbWithTheApproximatePower) {
    const auto table = scale_bias_table(1.0f, 0.0f, true);
    // Neighbouring inputs may encode to the same byte, as 128 and 129 both do here.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 13}, {2, 22}, {64, 137}, {128, 188}, {129, 188}, {255, 255}};
    for (const auto& [linear, encoded] : cases) EXPECT_EQ(table[linear], encoded) << linear;
    // A NaN value is black here too, not the bright byte the approximation would give.
    EXPECT_EQ(scale_bias_table(std::numeric_limits<float>::quiet_NaN(), 0.0f, true)[128], 0);
}

TEST(PixelTransform, ScaleBiasBringsOtherFormatsToRgbaFirst) {
    // Swizzled and widened on the CPU; the levels stay.
    auto bgra = image_of(F::B8G8R8A8Unorm, 2, 1, 2, {{0, 64, 128, 1, 128, 64, 0, 2, 255, 255, 255, 3}});
    ASSERT_TRUE(bgra.transform_pixels({PixelTransform::ScaleBias, 0.5f, 0.25f}));
    EXPECT_EQ(bgra.format, F::R8G8B8A8Unorm);
    // Both levels are transformed, and the level count is kept.
    EXPECT_EQ(bgra.mip_count, 2u);
    EXPECT_EQ(bgra.frames[0], (Bytes{128, 96, 64, 1, 64, 96, 128, 2, 191, 191, 191, 3}));

    // The three RGB bytes are widened to four, with alpha 255, before scaling.
    auto rgb = image_of(F::R8G8B8, 1, 1, 1, {{0, 64, 255}});
    ASSERT_TRUE(rgb.transform_pixels({PixelTransform::ScaleBias, 0.5f, 0.25f}));
    EXPECT_EQ(rgb.format, F::R8G8B8A8Unorm);
    EXPECT_EQ(rgb.frames[0], (Bytes{64, 96, 191, 255}));
}

TEST(PixelTransform, ScaleBiasPassesConversionErrorsOn) {
    struct Case {
        F format;
        TextureError error;
    };
    const Case cases[] = {
        {F::R8G8B8A8Uint, TextureError::UnsupportedFormat{F::R8G8B8A8Unorm}},
        {F::B8G8R8X8UnormSrgb, TextureError::UnsupportedFormat{F::B8G8R8X8UnormSrgb}},
    };
    for (const Case& c : cases) {
        auto image = image_of(c.format, 1, 1, 1, {{1, 2, 3, 4}});
        EXPECT_EQ(image.transform_pixels({PixelTransform::ScaleBias, 2.0f, 0.0f}), std::unexpected(c.error));
        EXPECT_EQ(image.frames[0], (Bytes{1, 2, 3, 4}));
    }
}

}  // namespace
}  // namespace quarn
