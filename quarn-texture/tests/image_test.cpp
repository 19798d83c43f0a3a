/*
 * Tests how Image is built and relabelled. Image::create must refuse a missing format, a zero side
 * or a frame too large to hold, and otherwise return an image with no frames. create_frame appends
 * one zeroed buffer sized for the whole mip chain. solid_color turns float channels into bytes.
 * set_format changes only the label, and only when the byte size stays the same.
 */
#include "quarn-texture/image.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;

TEST(Image, CreateRefusesWhatCannotHoldPixels) {
    struct Case {
        F format;
        std::uint32_t width, height, mips;
        TextureError error;
    };
    // Each refusal names the offending format or the width and height. The last two cases expect a
    // refusal for sizes in the gigabytes, with one level and with two.
    const Case cases[] = {
        {F::Unknown, 4, 4, 1, TextureError::InvalidFormat{F::Unknown}},
        {F::R8G8B8A8Unorm, 0, 4, 1, TextureError::InvalidDimensions{0, 4}},
        {F::R8G8B8A8Unorm, 4, 0, 1, TextureError::InvalidDimensions{4, 0}},
        // 64 GiB a frame: no game image comes near it.
        {F::R32G32B32A32Float, 65536, 65536, 1, TextureError::InvalidDimensions{65536, 65536}},
        {F::R8G8B8A8Unorm, 32768, 32768, 2, TextureError::InvalidDimensions{32768, 32768}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Image::create(c.format, c.width, c.height, c.mips), std::unexpected(c.error));
    }
    const auto image = Image::create(F::R8G8B8A8Unorm, 5, 3, 3);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->frames.empty());
    // 5x3 RGBA is 60 bytes. The levels halve, rounding down but never below 1, to 2x1 (8 bytes)
    // and 1x1 (4 bytes), so a frame is 60 + 8 + 4 = 72 bytes.
    EXPECT_EQ(image->frame_size(), 72u);
}

TEST(Image, CreateFrameAppendsZeroedMipChain) {
    auto image = Image::create(F::Bc1Unorm, 8, 8, 4);
    ASSERT_TRUE(image);
    auto frame = image->create_frame();
    ASSERT_TRUE(frame);
    // BC1 stores 8 bytes per 4x4 block. 8x8 has 4 blocks (32 bytes), and each of 4x4, 2x2 and 1x1
    // still takes one whole block (8 bytes), so the total is 56.
    EXPECT_EQ(frame->size(), 56u);
    (*frame)[0] = 7;
    ASSERT_TRUE(image->create_frame());
    ASSERT_EQ(image->frames.size(), 2u);
    // Appending a second frame must leave the bytes written into the first in place; the new frame
    // is all zeros.
    EXPECT_EQ(image->frames[0][0], 7);
    EXPECT_EQ(image->frames[1], std::vector<std::uint8_t>(56, 0));

    auto no_levels = Image::create(F::R8G8B8A8Unorm, 4, 4, 0);
    ASSERT_TRUE(no_levels);
    ASSERT_TRUE(no_levels->create_frame());
    // With zero levels a frame has no bytes, yet create_frame still appends one empty buffer.
    EXPECT_EQ(no_levels->frames, std::vector<std::vector<std::uint8_t>>{{}});
}

TEST(Image, CreateFrameRefusesAbsurdSizeSetAfterCreation) {
    // image_of skips create's checks, so create_frame has to check the size itself; it must refuse
    // and append nothing.
    auto image = test::image_of(F::R32G32B32A32Float, 0xFFFFFFFF, 0xFFFFFFFF, 1, {});
    EXPECT_EQ(image.create_frame(), std::unexpected(TextureError::InvalidDimensions{0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_TRUE(image.frames.empty());
}

TEST(Image, SolidColorClampsAndRounds) {
    for (const bool srgb : {false, true}) {
        // 1.5 is clamped to 1 and gives 255. 0.5 * 255 + 0.5 = 128. -1 gives 0. 0.25 * 255 + 0.5 =
        // 64.25 gives 64. The srgb flag changes only the format label, not the bytes.
        const auto image = Image::solid_color(1.5f, 0.5f, -1.0f, 0.25f, srgb);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, srgb ? F::R8G8B8A8UnormSrgb : F::R8G8B8A8Unorm);
        EXPECT_EQ(image->width, 4u);
        EXPECT_EQ(image->height, 4u);
        EXPECT_EQ(image->mip_count, 1u);
        ASSERT_EQ(image->frames.size(), 1u);
        std::vector<std::uint8_t> expected;
        for (int i = 0; i < 16; ++i) expected.insert(expected.end(), {255, 128, 0, 64});
        EXPECT_EQ(image->frames[0], expected);
    }
    const auto nan = Image::solid_color(std::nanf(""), 1.0f, 1.0f, 1.0f, false);
    ASSERT_TRUE(nan);
    // A NaN channel gives 0.
    EXPECT_EQ(nan->frames[0][0], 0);
}

TEST(Image, SetFormatOnlyRelabelsEqualSizes) {
    auto image = test::image_of(F::R8G8B8A8Unorm, 4, 4, 1, {std::vector<std::uint8_t>(64, 9)});
    EXPECT_TRUE(image.set_format(F::B8G8R8A8Unorm));
    EXPECT_EQ(image.format, F::B8G8R8A8Unorm);
    // BC1 at 4x4 needs 8 bytes against 64 for BGRA, so the call is refused, and both the format
    // and the bytes stay as they were.
    EXPECT_EQ(image.set_format(F::Bc1Unorm), std::unexpected(TextureError::FormatMismatch{F::Bc1Unorm}));
    EXPECT_EQ(image.format, F::B8G8R8A8Unorm);
    EXPECT_EQ(image.frames[0], std::vector<std::uint8_t>(64, 9));

    auto no_levels = test::image_of(F::R8G8B8A8Unorm, 4, 4, 0, {});
    // With no levels both sizes are zero, so even a switch to a block format is accepted.
    EXPECT_TRUE(no_levels.set_format(F::Bc7Unorm));
    EXPECT_EQ(no_levels.format, F::Bc7Unorm);
}

}  // namespace
}  // namespace quarn
