/*
 * Checks Image::convert on the routes that need no GPU, the ways it refuses, and the swizzle and
 * unpack calls it builds on. Each table entry holds a source image, a target format and the image
 * expected afterwards. The test converts the source in place and compares format, size, mip count
 * and frame bytes. The failure table also records what the image holds after the error: a refusal
 * found after widening leaves the widened image behind, while one found earlier leaves the image
 * as it was.
 */
#include "quarn-texture/image.hpp"

#include <gtest/gtest.h>

#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using Bytes = std::vector<std::uint8_t>;
using test::image_of;

// One route: source is converted in place to target with options, and must then match expected
// field by field through expect_same.
struct Route {
    const char* name;
    Image source;
    F target;
    ImageConvertOptions options;
    Image expected;
};

// Every CPU route on images of 2 x 2 or smaller, mip levels and several frames included.
std::vector<Route> cpu_routes() {
    const ImageConvertOptions none{};
    // Scale 2 and bias 0 are given only to the RGBA to BGRA route, whose expected bytes are
    // unscaled, which shows that a pure byte reorder ignores the options.
    const ImageConvertOptions scale2{ImageConvertOptions::ScaleBias, 2.0f, 0.0f};
    // Worked 1-bit case: 10 pixels take 2 bytes a row, so 0xA5 0xC0 read high bit first gives
    // 1010010111, each bit becoming 255 or 0, and the six spare bits are skipped. Widening builds
    // a zeroed frame of the new size, so a 4-byte RGB frame of a 2 x 1 image yields one whole
    // pixel and leaves the second as zeros, while swizzling keeps a trailing partial pixel
    // unchanged. The 96-bit float alpha bytes 0, 0, 0x80, 0x3F are 1.0f little-endian.
    return {
        {"same block format untouched", image_of(F::Bc1Unorm, 4, 4, 1, {Bytes(8, 3)}), F::Bc1Unorm, none,
         image_of(F::Bc1Unorm, 4, 4, 1, {Bytes(8, 3)})},
        {"RGBA to BGRA ignores the options", image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}}), F::B8G8R8A8Unorm,
         scale2, image_of(F::B8G8R8A8Unorm, 1, 1, 1, {{3, 2, 1, 4}})},
        {"BGRA to RGBA", image_of(F::B8G8R8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}}), F::R8G8B8A8Unorm, none,
         image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{3, 2, 1, 4}})},
        {"typeless pair", image_of(F::R8G8B8A8Typeless, 1, 1, 1, {{1, 2, 3, 4}}), F::B8G8R8A8Typeless, none,
         image_of(F::B8G8R8A8Typeless, 1, 1, 1, {{3, 2, 1, 4}})},
        {"typeless pair back", image_of(F::B8G8R8A8Typeless, 1, 1, 1, {{1, 2, 3, 4}}), F::R8G8B8A8Typeless, none,
         image_of(F::R8G8B8A8Typeless, 1, 1, 1, {{3, 2, 1, 4}})},
        {"sRGB pair", image_of(F::R8G8B8A8UnormSrgb, 1, 1, 1, {{1, 2, 3, 4}}), F::B8G8R8A8UnormSrgb, none,
         image_of(F::B8G8R8A8UnormSrgb, 1, 1, 1, {{3, 2, 1, 4}})},
        {"sRGB pair back", image_of(F::B8G8R8A8UnormSrgb, 1, 1, 1, {{1, 2, 3, 4}}), F::R8G8B8A8UnormSrgb, none,
         image_of(F::R8G8B8A8UnormSrgb, 1, 1, 1, {{3, 2, 1, 4}})},
        {"RGBA to ARGB", image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}}), F::A8R8G8B8, none,
         image_of(F::A8R8G8B8, 1, 1, 1, {{4, 1, 2, 3}})},
        {"ARGB to RGBA", image_of(F::A8R8G8B8, 1, 1, 1, {{4, 1, 2, 3}}), F::R8G8B8A8Unorm, none,
         image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}})},
        {"BGRA to ARGB", image_of(F::B8G8R8A8Unorm, 1, 1, 1, {{3, 2, 1, 4}}), F::A8R8G8B8, none,
         image_of(F::A8R8G8B8, 1, 1, 1, {{4, 1, 2, 3}})},
        {"ARGB to BGRA", image_of(F::A8R8G8B8, 1, 1, 1, {{4, 1, 2, 3}}), F::B8G8R8A8Unorm, none,
         image_of(F::B8G8R8A8Unorm, 1, 1, 1, {{3, 2, 1, 4}})},
        {"swizzle walks every level and frame, keeps a partial pixel",
         image_of(F::R8G8B8A8Unorm, 2, 1, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}}),
         F::B8G8R8A8Unorm, none,
         image_of(F::B8G8R8A8Unorm, 2, 1, 2, {{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}, {3, 2, 1, 4, 5, 6}})},
        {"RGB widened then swizzled, every level kept", image_of(F::R8G8B8, 2, 1, 2, {{1, 2, 3, 4, 5, 6, 7, 8, 9}}),
         F::B8G8R8A8Unorm, none, image_of(F::B8G8R8A8Unorm, 2, 1, 2, {{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255}})},
        {"RGB widened to RGBA", image_of(F::R8G8B8, 1, 1, 1, {{1, 2, 3}}), F::R8G8B8A8Unorm, none,
         image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 255}})},
        {"BGR widened then swizzled", image_of(F::B8G8R8, 1, 1, 1, {{3, 2, 1}, {6, 5, 4}}), F::R8G8B8A8Unorm, none,
         image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 255}, {4, 5, 6, 255}})},
        {"BGR to ARGB through BGRA", image_of(F::B8G8R8, 1, 1, 1, {{3, 2, 1}}), F::A8R8G8B8, none,
         image_of(F::A8R8G8B8, 1, 1, 1, {{255, 1, 2, 3}})},
        {"96-bit float gets alpha 1.0", image_of(F::R32G32B32Float, 1, 1, 1, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
         F::R32G32B32A32Float, none,
         image_of(F::R32G32B32A32Float, 1, 1, 1, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0x80, 0x3F}})},
        {"96-bit typeless", image_of(F::R32G32B32Typeless, 1, 1, 1, {Bytes(12, 1)}), F::R32G32B32A32Typeless, none,
         image_of(F::R32G32B32A32Typeless, 1, 1, 1, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 255, 255, 255, 255}})},
        {"96-bit uint", image_of(F::R32G32B32Uint, 1, 1, 1, {Bytes(12, 1)}), F::R32G32B32A32Uint, none,
         image_of(F::R32G32B32A32Uint, 1, 1, 1, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 255, 255, 255, 255}})},
        {"96-bit sint", image_of(F::R32G32B32Sint, 1, 1, 1, {Bytes(12, 1)}), F::R32G32B32A32Sint, none,
         image_of(F::R32G32B32A32Sint, 1, 1, 1, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0x80, 0x80, 0x80, 0x80}})},
        {"1-bit rows are byte-aligned", image_of(F::R1Unorm, 10, 2, 1, {{0xA5, 0xC0, 0xFF, 0x00}}), F::R8Unorm, none,
         image_of(F::R8Unorm, 10, 2, 1,
                  {{255, 0, 255, 0, 0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0}})},
        {"1-bit reads the top level of each frame only",
         image_of(F::R1Unorm, 2, 2, 2, {{0x80, 0x40, 0xFF}, {0xC0, 0x00, 0xFF}}), F::R8Unorm, none,
         image_of(F::R8Unorm, 2, 2, 1, {{255, 0, 0, 255}, {255, 255, 0, 0}})},
        {"widening keeps zeros where a short frame ends", image_of(F::R8G8B8, 2, 1, 1, {{1, 2, 3, 4}}),
         F::R8G8B8A8Unorm, none, image_of(F::R8G8B8A8Unorm, 2, 1, 1, {{1, 2, 3, 255, 0, 0, 0, 0}})},
        {"GPU route without frames touches no GPU", image_of(F::R8G8B8A8Unorm, 2, 2, 3, {}), F::R16G16B16A16Float, none,
         image_of(F::R16G16B16A16Float, 2, 2, 1, {})},
    };
}

// Compares every field a convert can change; EXPECT reports a mismatch without stopping, so all
// differences of one route show together.
void expect_same(const Image& actual, const Image& expected) {
    EXPECT_EQ(actual.format, expected.format);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.mip_count, expected.mip_count);
    EXPECT_EQ(actual.frames, expected.frames);
}

TEST(ImageConvert, CpuRoutes) {
    // The temporary vector from cpu_routes lives for the whole loop, and the reference is
    // non-const because convert rewrites route.source in place.
    for (Route& route : cpu_routes()) {
        SCOPED_TRACE(route.name);
        // ASSERT ends the whole test at the first route that fails to convert, so the routes after
        // it go unchecked.
        ASSERT_TRUE(route.source.convert(route.target, route.options));
        expect_same(route.source, route.expected);
    }
}

// A refused conversion: the exact error convert must return and the image it must leave behind.
struct Failure {
    const char* name;
    Image source;
    F target;
    TextureError error;
    Image after;  // what the image holds after the failure
};

// Each error names the format refused: the target when an integer source or an integer or unmapped
// target blocks the route, and the source only when the source itself has no GPU format.
std::vector<Failure> failures() {
    const Bytes rgba{1, 2, 3, 4};
    // A 6-byte second frame of a 1 x 1 RGB image widens to 8 bytes, more than its 4-byte frame,
    // and both frames stay as they were, so widening commits nothing unless every frame fits. A
    // 65536 x 65536 RGBA frame would need 16 GiB and is refused while no frames exist.
    return {
        {"block-compressed target", image_of(F::R8G8B8A8Unorm, 1, 1, 1, {rgba}), F::Bc1Unorm,
         TextureError::UnsupportedFormat{F::Bc1Unorm}, image_of(F::R8G8B8A8Unorm, 1, 1, 1, {rgba})},
        {"integer source carries the target", image_of(F::R8G8B8A8Uint, 1, 1, 1, {rgba}), F::R8G8B8A8Unorm,
         TextureError::UnsupportedFormat{F::R8G8B8A8Unorm}, image_of(F::R8G8B8A8Uint, 1, 1, 1, {rgba})},
        {"integer source after widening", image_of(F::R32G32B32Uint, 1, 1, 1, {Bytes(12, 1)}), F::R8G8B8A8Unorm,
         TextureError::UnsupportedFormat{F::R8G8B8A8Unorm},
         image_of(F::R32G32B32A32Uint, 1, 1, 1, {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 255, 255, 255, 255}})},
        {"widened typeless whose GPU form is an integer", image_of(F::R32G32B32Typeless, 1, 1, 1, {Bytes(12, 0)}),
         F::R32G32B32A32Float, TextureError::UnsupportedFormat{F::R32G32B32A32Float},
         image_of(F::R32G32B32A32Typeless, 1, 1, 1, {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}})},
        {"integer target", image_of(F::R8G8B8A8Unorm, 1, 1, 1, {rgba}), F::R16G16B16A16Uint,
         TextureError::UnsupportedFormat{F::R16G16B16A16Uint}, image_of(F::R8G8B8A8Unorm, 1, 1, 1, {rgba})},
        {"target without a GPU format", image_of(F::R8G8B8A8Unorm, 1, 1, 2, {rgba}), F::B8G8R8X8Unorm,
         TextureError::UnsupportedFormat{F::B8G8R8X8Unorm}, image_of(F::R8G8B8A8Unorm, 1, 1, 2, {rgba})},
        {"source without a GPU format", image_of(F::B8G8R8X8UnormSrgb, 1, 1, 1, {rgba}), F::R8G8B8A8Unorm,
         TextureError::UnsupportedFormat{F::B8G8R8X8UnormSrgb}, image_of(F::B8G8R8X8UnormSrgb, 1, 1, 1, {rgba})},
        {"no GPU format after widening", image_of(F::R8G8B8, 1, 1, 1, {{1, 2, 3}}), F::B8G8R8X8Unorm,
         TextureError::UnsupportedFormat{F::B8G8R8X8Unorm}, image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 255}})},
        {"RGB to BGR widens first, and BGR has no GPU format", image_of(F::R8G8B8, 1, 1, 1, {{1, 2, 3}}), F::B8G8R8,
         TextureError::UnsupportedFormat{F::B8G8R8}, image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 255}})},
        {"widening with zero width", image_of(F::R8G8B8, 0, 2, 1, {{1, 2, 3}}), F::R8G8B8A8Unorm,
         TextureError::InvalidDimensions{0, 2}, image_of(F::R8G8B8, 0, 2, 1, {{1, 2, 3}})},
        {"widening with zero mip count", image_of(F::R8G8B8, 1, 1, 0, {{1, 2, 3}}), F::R8G8B8A8Unorm,
         TextureError::InvalidMipCount{0}, image_of(F::R8G8B8, 1, 1, 0, {{1, 2, 3}})},
        {"1-bit with zero height", image_of(F::R1Unorm, 8, 0, 1, {{1}}), F::R8Unorm,
         TextureError::InvalidDimensions{8, 0}, image_of(F::R1Unorm, 8, 0, 1, {{1}})},
        {"1-bit frame shorter than its rows", image_of(F::R1Unorm, 10, 2, 1, {{0xA5, 0xC0, 0xFF}}), F::R8Unorm,
         TextureError::Io{IoError::unexpected_eof()}, image_of(F::R1Unorm, 10, 2, 1, {{0xA5, 0xC0, 0xFF}})},
        {"widened pixels overrun the new frame", image_of(F::R8G8B8, 1, 1, 1, {{1, 2, 3}, {1, 2, 3, 4, 5, 6}}),
         F::R8G8B8A8Unorm, TextureError::Io{IoError{IoErrorKind::Other, "failed to write whole buffer"}},
         image_of(F::R8G8B8, 1, 1, 1, {{1, 2, 3}, {1, 2, 3, 4, 5, 6}})},
        {"widening refuses an absurd size", image_of(F::R8G8B8, 65536, 65536, 1, {}), F::R8G8B8A8Unorm,
         TextureError::InvalidDimensions{65536, 65536}, image_of(F::R8G8B8, 65536, 65536, 1, {})},
    };
}

TEST(ImageConvert, Failures) {
    for (Failure& failure : failures()) {
        SCOPED_TRACE(failure.name);
        // The one-argument convert uses default options; the error must match exactly, payload
        // included.
        EXPECT_EQ(failure.source.convert(failure.target), std::unexpected(failure.error));
        expect_same(failure.source, failure.after);
    }
}

TEST(ImageConvert, DirectCallsRefuseWhatTheyCannotDo) {
    auto image = image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}});
    // Swizzling RGBA toward its sRGB twin fails with FormatMismatch naming the target, and unpack
    // on 8-bit RGBA fails with ConversionFailed; the check after them shows neither call touched
    // the bytes or the format.
    EXPECT_EQ(image.swizzle(F::R8G8B8A8UnormSrgb), std::unexpected(TextureError::FormatMismatch{F::R8G8B8A8UnormSrgb}));
    EXPECT_EQ(image.unpack(), std::unexpected(TextureError::ConversionFailed{}));
    expect_same(image, image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}}));

    // Swizzle leaves the label to its caller; the 24-bit pairs are reached only this way.
    ASSERT_TRUE(image.swizzle(F::B8G8R8A8Unorm));
    expect_same(image, image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{3, 2, 1, 4}}));
    for (const auto& [source, target] : {std::pair{F::R8G8B8, F::B8G8R8}, std::pair{F::B8G8R8, F::R8G8B8}}) {
        // Two pixels and one spare byte: each 3-byte pixel has its first and third bytes
        // exchanged, in both directions, and the trailing 7 is kept.
        auto rgb = image_of(source, 2, 1, 1, {{1, 2, 3, 4, 5, 6, 7}});
        ASSERT_TRUE(rgb.swizzle(target));
        EXPECT_EQ(rgb.frames[0], (Bytes{3, 2, 1, 6, 5, 4, 7}));
    }
}

}  // namespace
}  // namespace quarn
