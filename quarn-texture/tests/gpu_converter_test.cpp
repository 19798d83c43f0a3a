/*
 * Checks gpu_convert_frame against known answers: that pixels keep their place and channel order,
 * that single pixels and constant blocks of each conversion kind give set bytes, that BC1 to BC5
 * decoding agrees with libsquish, and that bad requests are refused with the right error. The
 * helpers build inputs bit by bit, such as BC6H and BC7 blocks through BlockBits, and decode
 * expected images through libsquish. Several tests share state kept across calls:
 * gpu_converter_clear_cache drops kept objects, so fresh_results gives the reference bytes that
 * later runs on reused objects, alone or from many threads, must match exactly. The last test runs
 * in a child process, so that a missing Vulkan driver can be seen before any shared instance
 * exists.
 */
#include "quarn-texture/gpu_converter.hpp"

#include <squish.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quarn-gpu/tests/vulkan_validation.hpp"

namespace quarn {
namespace {

using Bytes = std::vector<std::uint8_t>;
using GpuConverterTest = testing::GpuTest;

// Builds conversion options from a kind with scale and bias, which default to 1 and 0, so kind(k)
// alone leaves values unscaled.
ImageConvertOptions kind(ImageConvertOptions::Kind k, float scale = 1.0f, float bias = 0.0f) {
    return {k, scale, bias};
}

// Packs fields into a 128-bit block, least significant bit first, as BC6H and BC7 store them.
class BlockBits {
public:
    // Writes the low `bits` bits of value at the running bit position, least significant first,
    // and returns *this so that calls chain. It only sets bits with OR, which works because the
    // block starts at zero and no bit is written twice. The caller must keep the total at or below
    // 128 bits. Example: on a fresh block, put(1u << 6, 7) writes six zeros and then a one, so
    // byte 0 becomes 0x40.
    BlockBits& put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++position_) {
            if ((value >> i) & 1) block_[position_ / 8] |= std::uint8_t(1u << (position_ % 8));
        }
        return *this;
    }
    // Always returns all 16 bytes. Bits that were never written stay 0, which for the BC helpers
    // below means every index is 0.
    Bytes bytes() const { return {block_.begin(), block_.end()}; }

private:
    // Zero-initialised so that put only has to set the bits that are 1.
    std::array<std::uint8_t, 16> block_{};
    // Bit offset of the next write, kept across calls; put with value V and width W advances it by
    // W.
    int position_ = 0;
};

// BC7 mode 6 with equal endpoints and every index 0: each pixel is exactly (r, g, b, a). The
// four bytes share their lowest bit, which mode 6 stores once per endpoint.
Bytes bc7_constant(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    // Field order is: mode, then both red endpoints, both green, both blue, both alpha, then the
    // two P-bits. Everything past that is left zero, which makes every index 0.
    BlockBits bits;
    // Mode 6 is marked by six zero bits followed by a one; 1u << 6 over seven bits writes exactly
    // that.
    bits.put(1u << 6, 7);
    // Each channel stores two 7-bit endpoints, its high seven bits, written equal so that any
    // interpolation gives the same colour. For 200 this is 100, twice.
    for (std::uint8_t channel : {r, g, b, a}) bits.put(channel >> 1, 7).put(channel >> 1, 7);
    // Both P-bits come from r's lowest bit and fill in the eighth bit of every channel. 200, 100,
    // 50, 254 are all even and 201, 33, 255, 1 all odd, so each test case keeps the rule stated
    // above.
    bits.put(r & 1, 1).put(r & 1, 1);
    return bits.bytes();
}

// BC6H mode 11 (direct 10-bit endpoints) with equal endpoints and every index 0.
Bytes bc6h_constant(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // Mode 11 puts its five mode bits first. Then come six 10-bit fields, the first endpoint's r,
    // g, b and then the second's, written equal. The rest of the block stays zero, so every index
    // is 0 and every pixel is the first endpoint.
    BlockBits bits;
    bits.put(0b00011, 5).put(r, 10).put(g, 10).put(b, 10).put(r, 10).put(g, 10).put(b, 10);
    return bits.bytes();
}

// BC4 block (one BC5 channel) whose every index is 0: value r0.
Bytes bc4_constant(std::uint8_t value) { return {value, value, 0, 0, 0, 0, 0, 0}; }

// Takes the first vector by value and appends the second, so concat(x, y) leaves both arguments
// unchanged. It is used to stack the red and green BC4 blocks of one BC5 block.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads the index-th 16-bit value, little-endian, from a byte span. index counts halves, not
// bytes: index 5 reads bytes 10 and 11.
std::uint16_t half(std::span<const std::uint8_t> bytes, std::size_t index) {
    return std::uint16_t(bytes[index * 2] | bytes[index * 2 + 1] << 8);
}

// Copies the float bit patterns into bytes in the machine's byte order, so expected
// R32G32B32A32_SFLOAT pixels can be written as values.
Bytes floats(std::initializer_list<float> values) {
    Bytes bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// A pixel value that differs in every channel from any other pixel's of a small image.
std::array<std::uint8_t, 4> pixel_at(std::uint32_t x, std::uint32_t y) {
    // For the 67 x 5 test, no channel wraps past 255: x * 3 reaches at most 198 and x + y * 11 at
    // most 110. A pixel that moved, or had two channels swapped, therefore reads back different.
    return {std::uint8_t(x * 3), std::uint8_t(y * 7 + 1), std::uint8_t(x + y * 11), std::uint8_t(255 - x)};
}

// Row pitch is 268 bytes, which the comment below relies on: a converter that pads or misreads
// rows would move pixels and break the comparison.
TEST_F(GpuConverterTest, KeepsEveryPixelInPlace) {
    // 67 x 5: rows of 268 bytes, neither square nor a multiple of any row alignment.
    constexpr std::uint32_t width = 67, height = 5;
    // Tightly packed row-major RGBA, 4 bytes per pixel with no row padding, which is the layout
    // the result is compared in.
    Bytes rgba;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::uint8_t c : pixel_at(x, y)) rgba.push_back(c);
        }
    }
    // Default options with the same source and target format: the bytes must come back exactly as
    // given.
    const auto same = gpu_convert_frame({}, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, width, height, rgba);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(*same, rgba);

    // RGBA to BGRA: every pixel must keep its place with red and blue swapped.
    const auto swapped = gpu_convert_frame({}, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, width, height, rgba);
    ASSERT_TRUE(swapped.has_value());
    ASSERT_EQ(swapped->size(), rgba.size());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto [r, g, b, a] = pixel_at(x, y);
            // Byte offset of pixel (x, y) in the packed output. For example, pixel (2, 1) is at
            // (67 + 2) * 4 = 276.
            const std::size_t at = (std::size_t{y} * width + x) * 4;
            EXPECT_EQ(Bytes(swapped->begin() + at, swapped->begin() + at + 4), (Bytes{b, g, r, a}))
                << "pixel " << x << ", " << y;
        }
    }
}

// One pixel (or one 4 x 4 block, every pixel alike) through each kind of conversion.
struct PixelCase {
    // Becomes the test's name through case_name, so it must be a valid gtest name.
    std::string name;
    // Empty braces give the default options. kind(...) picks a reconstruction or scale-bias kind.
    ImageConvertOptions options;
    VkFormat source;
    Bytes input;  // one pixel, or one block of a BC source
    VkFormat target;
    Bytes expected;  // one pixel of the target
    // Allowed absolute difference per byte, for rounding in sRGB, snorm and reconstruction maths.
    int tolerance;   // per byte
};

// Names each instantiated case after its PixelCase name instead of an index.
std::string case_name(const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; }
// Lets gtest print a failing parameter as its name rather than as raw struct bytes.
void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

// Combines the GPU fixture with gtest value parameters so that each PixelCase runs as its own
// test.
class GpuPixelTest : public testing::GpuTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(GpuPixelTest, ConvertsAsExpected) {
    const PixelCase& c = GetParam();
    // A BC source is one 4 x 4 block, every pixel alike; any other source one pixel.
    const bool bc = c.source >= VK_FORMAT_BC1_RGB_UNORM_BLOCK && c.source <= VK_FORMAT_BC7_SRGB_BLOCK;
    // One 4 x 4 block gives sixteen identical pixels, so the BC helpers only need to build
    // constant blocks.
    const std::uint32_t side = bc ? 4 : 1;
    const auto result = gpu_convert_frame(c.options, c.source, c.target, side, side, c.input);
    ASSERT_TRUE(result.has_value());
    // The output is expected.size() bytes per pixel times the pixel count. For a BC source into
    // RGBA8 that is 4 * 16 = 64 bytes.
    ASSERT_EQ(result->size(), c.expected.size() * side * side);
    for (std::size_t pixel = 0; pixel < side * side; ++pixel) {
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // Every pixel is checked against the same expected bytes, which holds because each
            // input is one pixel or one block of identical pixels.
            EXPECT_NEAR((*result)[pixel * c.expected.size() + i], c.expected[i], c.tolerance)
                << "pixel " << pixel << " byte " << i;
        }
    }
}

// Red and green are each 128 / 255. Mapped to [-1, 1] that is about 0.004, so the reconstructed z
// is about 1, which is 255. When Y is inverted, green becomes 1 - 128/255, which rounds to 127.
const Bytes BC5_HALF = concat(bc4_constant(128), bc4_constant(128));
// BC3: alpha 200, colour 565 red with every index 0.
const Bytes BC3_RED = {200, 200, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
// BC1 sRGB: colour 565 (16, 32, 16) -> bytes 132, 130, 132.
const Bytes BC1_GREY = {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};

// Worked numbers for these cases. UNORM to SNORM maps 0 to -1 (0x81) and 255 to +1 (0x7F); SNORM
// back maps 0 to 0.5, giving 128. ScaleBiasClamps: 192/255 * 2 - 0.5 is above 1 and clamps to 255,
// while 0 * 2 - 0.5 clamps to 0. ScaleBiasHalves: 255 * 0.5 + 0.25 * 255 rounds to 191. In these
// cases alpha passes through unchanged. BC1_GREY at scale 2 gives 119, not a clamped 255, so the
// scale is applied to the decoded linear value. BC6H 1023 is the largest half and clamps to 255.
// ReconstructZOnBc3's 218 and 37 match (1/√2 + 1)/2 and (-1/√2 + 1)/2 of 255, the normalised (1,
// -1).
INSTANTIATE_TEST_SUITE_P(Kinds, GpuPixelTest,
                         ::testing::Values(PixelCase{"UnormToSnorm",
                                                     {},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {0, 255, 0, 255},
                                                     VK_FORMAT_R8G8B8A8_SNORM,
                                                     {0x81, 0x7F, 0x81, 0x7F},
                                                     0},
                                           PixelCase{"SnormToUnorm",
                                                     {},
                                                     VK_FORMAT_R8G8B8A8_SNORM,
                                                     {0x81, 0x7F, 0, 0x7F},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {0, 255, 128, 255},
                                                     1},
                                           PixelCase{"UnormToFloatUnchanged",
                                                     {},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {0, 255, 255, 0},
                                                     VK_FORMAT_R32G32B32A32_SFLOAT,
                                                     floats({0.0f, 1.0f, 1.0f, 0.0f}),
                                                     0},
                                           PixelCase{"FloatToFloatUnclamped",
                                                     {},
                                                     VK_FORMAT_R32G32B32A32_SFLOAT,
                                                     floats({-2.5f, 3.75f, 0.5f, 1.0f}),
                                                     VK_FORMAT_R32G32B32A32_SFLOAT,
                                                     floats({-2.5f, 3.75f, 0.5f, 1.0f}),
                                                     0},
                                           PixelCase{"SrgbDecodedOnSampling",
                                                     {},
                                                     VK_FORMAT_R8G8B8A8_SRGB,
                                                     {128, 64, 188, 128},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {55, 13, 128, 128},
                                                     1},
                                           PixelCase{"SrgbEncodedOnWriting",
                                                     {},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {55, 13, 128, 128},
                                                     VK_FORMAT_R8G8B8A8_SRGB,
                                                     {128, 64, 188, 128},
                                                     1},
                                           PixelCase{"ReconstructZ",
                                                     kind(ImageConvertOptions::ReconstructZ),
                                                     VK_FORMAT_BC5_UNORM_BLOCK,
                                                     BC5_HALF,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {128, 128, 255, 255},
                                                     1},
                                           PixelCase{"ReconstructZInvertY",
                                                     kind(ImageConvertOptions::ReconstructZInvertY),
                                                     VK_FORMAT_BC5_UNORM_BLOCK,
                                                     BC5_HALF,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {128, 127, 255, 255},
                                                     1},
                                           PixelCase{"ReconstructZIfBc5OnBc5",
                                                     kind(ImageConvertOptions::ReconstructZIfBc5),
                                                     VK_FORMAT_BC5_UNORM_BLOCK,
                                                     BC5_HALF,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {128, 128, 255, 255},
                                                     1},
                                           PixelCase{"ReconstructZOnBc3",
                                                     kind(ImageConvertOptions::ReconstructZ),
                                                     VK_FORMAT_BC3_UNORM_BLOCK,
                                                     BC3_RED,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {218, 37, 128, 255},
                                                     1},
                                           PixelCase{"ReconstructZIfBc5OnBc3IsPlain",
                                                     kind(ImageConvertOptions::ReconstructZIfBc5),
                                                     VK_FORMAT_BC3_UNORM_BLOCK,
                                                     BC3_RED,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {255, 0, 0, 200},
                                                     0},
                                           PixelCase{"ReconstructZIfBc5InvertYOnBc3IsPlain",
                                                     kind(ImageConvertOptions::ReconstructZIfBc5InvertY),
                                                     VK_FORMAT_BC3_UNORM_BLOCK,
                                                     BC3_RED,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {255, 0, 0, 200},
                                                     0},
                                           PixelCase{"ReconstructZToSnorm",
                                                     kind(ImageConvertOptions::ReconstructZInvertY),
                                                     VK_FORMAT_BC5_UNORM_BLOCK,
                                                     BC5_HALF,
                                                     VK_FORMAT_R8G8B8A8_SNORM,
                                                     {0, 0, 0x7F, 0x7F},
                                                     1},
                                           PixelCase{"ScaleBiasClamps",
                                                     kind(ImageConvertOptions::ScaleBias, 2.0f, -0.5f),
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {0, 192, 255, 77},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {0, 255, 255, 77},
                                                     0},
                                           PixelCase{"ScaleBiasHalves",
                                                     kind(ImageConvertOptions::ScaleBias, 0.5f, 0.25f),
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {0, 128, 255, 10},
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {64, 128, 191, 10},
                                                     1},
                                           PixelCase{"ScaleBiasOnSrgbBlocksWorksLinear",
                                                     kind(ImageConvertOptions::ScaleBias, 1.0f, 0.0f),
                                                     VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
                                                     BC1_GREY,
                                                     VK_FORMAT_R8G8B8A8_SRGB,
                                                     {132, 130, 132, 255},
                                                     1},
                                           PixelCase{"ScaleBiasOnSrgbBlocksToLinearTarget",
                                                     kind(ImageConvertOptions::ScaleBias, 2.0f, 0.0f),
                                                     VK_FORMAT_BC1_RGBA_SRGB_BLOCK,
                                                     BC1_GREY,
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {119, 115, 119, 255},
                                                     1},
                                           PixelCase{"Bc7ConstantBlock",
                                                     {},
                                                     VK_FORMAT_BC7_UNORM_BLOCK,
                                                     bc7_constant(200, 100, 50, 254),
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {200, 100, 50, 254},
                                                     0},
                                           PixelCase{"Bc7SrgbConstantBlock",
                                                     {},
                                                     VK_FORMAT_BC7_SRGB_BLOCK,
                                                     bc7_constant(201, 33, 255, 1),
                                                     VK_FORMAT_R8G8B8A8_SRGB,
                                                     {201, 33, 255, 1},
                                                     0},
                                           PixelCase{"Bc6hConstantBlockToUnorm",
                                                     {},
                                                     VK_FORMAT_BC6H_UFLOAT_BLOCK,
                                                     bc6h_constant(1023, 0, 1023),
                                                     VK_FORMAT_R8G8B8A8_UNORM,
                                                     {255, 0, 255, 255},
                                                     0}),
                         case_name);

// Four halves, 8 bytes, per pixel: 16 pixels give 128 bytes. Channel c of a pixel is half number
// pixel * 4 + c.
TEST_F(GpuConverterTest, Bc6hConstantBlocksGiveExactHalfFloats) {
    // Unsigned 10-bit endpoints unquantised to 16 bits, then scaled by 31/64: 1023 is the
    // largest half below infinity, 512 is 0x3E0F, 0 is 0.
    const auto result = gpu_convert_frame({}, VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_R16G16B16A16_SFLOAT, 4, 4,
                                          bc6h_constant(1023, 512, 0));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 4u * 4 * 8);
    for (std::size_t pixel = 0; pixel < 16; ++pixel) {
        // 0x7BFF is 65504, the largest finite half.
        EXPECT_EQ(half(*result, pixel * 4 + 0), 0x7BFF);
        EXPECT_EQ(half(*result, pixel * 4 + 1), 0x3E0F);
        EXPECT_EQ(half(*result, pixel * 4 + 2), 0x0000);
        // A BC6H source has no alpha, so the target's alpha is 1.0, which is 0x3C00.
        EXPECT_EQ(half(*result, pixel * 4 + 3), 0x3C00);  // alpha 1
    }
}

// libsquish's decoding of a whole image. It decodes BC4 and BC5 blocks only as the alpha
// blocks of BC3, which they are bit for bit, so those go through it one channel at a time.
Bytes squish_decode(const Bytes& blocks, int width, int height, int flags) {
    // Each pixel is 4 bytes. For BC4 and BC5, channels that are not decoded stay 0 but are never
    // compared.
    Bytes rgba(std::size_t(width) * height * 4);
    // BC1 to BC3 decode the whole image in one call, partial edge blocks included.
    if (flags != squish::kBc4 && flags != squish::kBc5) {
        squish::DecompressImage(rgba.data(), width, height, blocks.data(), flags);
        return rgba;
    }
    // BC4 has one channel, red. BC5 has two, red then green.
    const int channels = flags == squish::kBc4 ? 1 : 2;
    const std::uint8_t* block = blocks.data();
    for (int by = 0; by < height; by += 4) {
        for (int bx = 0; bx < width; bx += 4) {
            // BC5 stores each 4 x 4 block's red BC4 block and then its green one, 8 bytes each, so
            // the pointer moves 8 bytes per channel and walks the blocks in row order.
            for (int channel = 0; channel < channels; ++channel, block += 8) {
                // The 8 bytes go into the alpha half of a zeroed BC3 block; the colour half is
                // ignored because only alpha is read back.
                std::uint8_t bc3[16] = {};
                std::memcpy(bc3, block, 8);
                std::uint8_t pixels[64];
                // The decoded alpha, byte 3 of each RGBA pixel, becomes the value of the current
                // channel.
                squish::Decompress(pixels, bc3, squish::kDxt5);
                for (int i = 0; i < 16; ++i) {
                    const int x = bx + i % 4, y = by + i / 4;
                    // Skips block pixels outside the image. At 10 x 6, the last block column
                    // covers x 8 to 11 and the last block row covers y 4 to 7, so part of each is
                    // dropped.
                    if (x < width && y < height) {
                        rgba[(std::size_t(y) * width + x) * 4 + channel] = pixels[i * 4 + 3];
                    }
                }
            }
        }
    }
    return rgba;
}

// BC1 to BC5 decoded on the GPU agree with libsquish's decoder; the image is 10 x 6, so the
// last column and row of blocks are partly outside it.
TEST_F(GpuConverterTest, BlockDecodingMatchesLibsquish) {
    constexpr int width = 10, height = 6;
    // A fixed seed gives the same image on every run.
    std::mt19937 random(7);
    Bytes rgba(width * height * 4);
    for (auto& byte : rgba) byte = std::uint8_t(random());

    struct Case {
        const char* name;
        int flags;
        VkFormat format;
        int channels;   // compared channels, from red on
        int tolerance;  // decoders may round interpolated values differently
    };
    // Seven-step interpolation of BC4 and BC5 may land two steps apart: libsquish truncates,
    // the software GPU rounds an approximation.
    const Case cases[] = {
        {"BC1", squish::kDxt1, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 4, 1},
        {"BC2", squish::kDxt3, VK_FORMAT_BC2_UNORM_BLOCK, 4, 1},
        {"BC3", squish::kDxt5, VK_FORMAT_BC3_UNORM_BLOCK, 4, 1},
        {"BC4", squish::kBc4, VK_FORMAT_BC4_UNORM_BLOCK, 1, 2},
        {"BC5", squish::kBc5, VK_FORMAT_BC5_UNORM_BLOCK, 2, 2},
    };
    for (const Case& c : cases) {
        // Block storage for 10 x 6 is 3 x 2 blocks: 48 bytes for BC1 and BC4, 96 for BC2, BC3 and
        // BC5.
        Bytes blocks(squish::GetStorageRequirements(width, height, c.flags));
        squish::CompressImage(rgba.data(), width, height, blocks.data(), c.flags);
        // The reference comes from decoding the same blocks, so the test compares decoders, not
        // compression quality.
        const Bytes expected = squish_decode(blocks, width, height, c.flags);

        const auto decoded = gpu_convert_frame({}, c.format, VK_FORMAT_R8G8B8A8_UNORM, width, height, blocks);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        ASSERT_EQ(decoded->size(), rgba.size()) << c.name;
        // Largest absolute difference over the compared channels of all pixels; one number is
        // checked against the tolerance per format.
        int worst = 0;
        for (std::size_t pixel = 0; pixel < std::size_t{width} * height; ++pixel) {
            for (int channel = 0; channel < c.channels; ++channel) {
                const std::size_t at = pixel * 4 + channel;
                worst = std::max(worst, std::abs(int((*decoded)[at]) - int(expected[at])));
            }
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

// Each thread's output must equal the output of the same job run alone, byte for byte.
TEST_F(GpuConverterTest, EightThreadsGiveTheBytesOfOneAfterAnother) {
    struct Job {
        ImageConvertOptions options;
        VkFormat source;
        VkFormat target;
        Bytes frame;
    };
    constexpr std::uint32_t side = 64;
    std::mt19937 random(11);
    const VkFormat sources[] = {VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK,
                                VK_FORMAT_BC3_SRGB_BLOCK};
    const VkFormat targets[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_R16G16B16A16_SFLOAT,
                                VK_FORMAT_R8G8B8A8_SNORM};
    std::vector<Job> jobs;
    // Job i takes source i % 4, target i / 2 and kind i % 6, so the eight jobs mix formats,
    // targets and kinds, and adjacent jobs share a target.
    for (int i = 0; i < 8; ++i) {
        const VkFormat source = sources[i % 4];
        // BC1 uses 8 bytes per 4 x 4 block; BC7, BC5 and BC3 use 16.
        const std::size_t block_bytes = source == VK_FORMAT_BC1_RGBA_UNORM_BLOCK ? 8 : 16;
        // A 64 x 64 image is 16 x 16 blocks: 2048 bytes for BC1, 4096 for the others.
        Bytes frame((side / 4) * (side / 4) * block_bytes);
        for (auto& byte : frame) byte = std::uint8_t(random());
        const auto k = static_cast<ImageConvertOptions::Kind>(i % 6);
        jobs.push_back({kind(k, 1.5f, -0.25f), source, targets[i / 2], std::move(frame)});
    }
    // Reference results from one thread, run in job order before any concurrency.
    std::vector<Bytes> one_by_one;
    for (const Job& job : jobs) {
        auto result = gpu_convert_frame(job.options, job.source, job.target, side, side, job.frame);
        ASSERT_TRUE(result.has_value());
        one_by_one.push_back(std::move(*result));
    }
    gpu_converter_clear_cache();  // the threads also race to build the pipelines
    std::vector<Bytes> at_once(jobs.size());
    std::vector<bool> failed(jobs.size(), false);
    // Every thread waits at the latch until all eight have arrived, so the conversions start
    // together.
    std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
    {
        // jthreads join when this scope ends, so every result has been written before the checks
        // below read it.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            // i is captured by value so each thread keeps its own job index; everything else is
            // captured by reference and outlives the threads.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                const Job& job = jobs[i];
                auto result = gpu_convert_frame(job.options, job.source, job.target, side, side, job.frame);
                if (result) at_once[i] = std::move(*result);
                failed[i] = !result;
            });
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_FALSE(failed[i]) << "job " << i;
        EXPECT_EQ(at_once[i], one_by_one[i]) << "job " << i;
    }
}

// Conversions of varied formats, sizes and options for the tests of kept GPU objects: the first
// is the largest, and those after it change the source format, the target format or the size, so
// that kept buffers and texture memory are larger than what follows needs, or of textures of
// another format.
struct FrameJob {
    const char* name;
    ImageConvertOptions options;
    VkFormat source;
    VkFormat target;
    std::uint32_t width;
    std::uint32_t height;
    Bytes frame;
};

// Each run returns the same jobs with the same bytes, because the seed is fixed.
std::vector<FrameJob> varied_jobs() {
    struct Shape {
        const char* name;
        ImageConvertOptions options;
        VkFormat source;
        // Bytes per block for BC sources and per pixel otherwise; blocks says which of the two.
        std::size_t block_bytes;  // per 4 x 4 block of a BC source, else per pixel
        bool blocks;
        VkFormat target;
        std::uint32_t width;
        std::uint32_t height;
    };
    // The first shape is the largest, at 512 x 384 into 16-byte texels, so that objects kept from
    // it are oversized for every shape after it.
    const Shape shapes[] = {
        {"large BC7 to float", {}, VK_FORMAT_BC7_UNORM_BLOCK, 16, true, VK_FORMAT_R32G32B32A32_SFLOAT, 512, 384},
        {"BC1 in partial blocks", {}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, true, VK_FORMAT_R8G8B8A8_UNORM, 10, 6},
        {"same size, other target", {}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, true, VK_FORMAT_B8G8R8A8_SRGB, 10, 6},
        {"BC5 normal map", kind(ImageConvertOptions::ReconstructZInvertY), VK_FORMAT_BC5_UNORM_BLOCK, 16, true,
         VK_FORMAT_R16G16B16A16_SFLOAT, 200, 96},
        {"plain pixels, odd rows", {}, VK_FORMAT_R8G8B8A8_UNORM, 4, false, VK_FORMAT_R8G8B8A8_SNORM, 67, 5},
        {"sRGB blocks scaled", kind(ImageConvertOptions::ScaleBias, 1.5f, -0.25f), VK_FORMAT_BC3_SRGB_BLOCK, 16, true,
         VK_FORMAT_R8G8B8A8_UNORM, 128, 128},
        {"16-bit to 8-bit", {}, VK_FORMAT_R16G16B16A16_UNORM, 8, false, VK_FORMAT_R8G8B8A8_UNORM, 33, 17},
    };
    std::mt19937 random(23);
    std::vector<FrameJob> jobs;
    for (const Shape& shape : shapes) {
        // BC sources round the size up to whole blocks: 10 x 6 gives 3 * 2 = 6 blocks of 8 bytes.
        // Plain sources count pixels: 67 x 5 gives 335 pixels of 4 bytes.
        const std::size_t units = shape.blocks ? std::size_t{(shape.width + 3) / 4} * ((shape.height + 3) / 4)
                                               : std::size_t{shape.width} * shape.height;
        Bytes frame(units * shape.block_bytes);
        for (auto& byte : frame) byte = std::uint8_t(random());
        jobs.push_back(
            {shape.name, shape.options, shape.source, shape.target, shape.width, shape.height, std::move(frame)});
    }
    return jobs;
}

// Runs one FrameJob through gpu_convert_frame with its own options, formats and size.
TextureResult<Bytes> convert(const FrameJob& job) {
    return gpu_convert_frame(job.options, job.source, job.target, job.width, job.height, job.frame);
}

// Each job converted with nothing kept from an earlier conversion.
std::vector<Bytes> fresh_results(const std::vector<FrameJob>& jobs) {
    std::vector<Bytes> results;
    for (const FrameJob& job : jobs) {
        // Clearing before each job means nothing kept from an earlier job, and the reference
        // result cannot depend on reuse.
        gpu_converter_clear_cache();
        auto result = convert(job);
        EXPECT_TRUE(result.has_value()) << job.name;
        // A failed job still adds an empty entry so that results stay aligned by index with jobs.
        results.push_back(result ? std::move(*result) : Bytes{});
    }
    return results;
}

// Three rounds in job order keep reusing objects left by a larger or differently formatted job
// before; each result must still equal the fresh bytes.
TEST_F(GpuConverterTest, ConversionsOnKeptObjectsGiveTheBytesOfFreshOnes) {
    const std::vector<FrameJob> jobs = varied_jobs();
    const std::vector<Bytes> fresh = fresh_results(jobs);
    // One thread after another on the same kept objects, the large job first each round.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const auto result = convert(jobs[i]);
            ASSERT_TRUE(result.has_value()) << jobs[i].name;
            EXPECT_EQ(*result, fresh[i]) << jobs[i].name << ", round " << round;
        }
    }
}

TEST_F(GpuConverterTest, ManyThreadsOnKeptObjectsGiveTheBytesOfFreshOnes) {
    const std::vector<FrameJob> jobs = varied_jobs();
    const std::vector<Bytes> fresh = fresh_results(jobs);
    // More threads than slots are kept: some make slots of their own, which the free list then
    // takes back or frees.
    constexpr std::size_t threads = 10;
    constexpr std::size_t rounds = 2;
    // One list per thread, so no two threads write the same vector.
    std::vector<std::vector<std::string>> mismatches(threads);
    // Every thread waits here until all ten are ready, so they start at the same time.
    std::latch start(threads);
    {
        std::vector<std::jthread> workers;
        for (std::size_t t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                start.arrive_and_wait();
                for (std::size_t n = 0; n < rounds * jobs.size(); ++n) {
                    // Thread t starts at job t % 7 and goes on in order, so at any moment the
                    // threads are mostly running different jobs.
                    const std::size_t i = (t + n) % jobs.size();
                    const auto result = convert(jobs[i]);
                    // A failure or a byte difference records the job's name and lets the thread go
                    // on, so one report can name every job that went wrong.
                    if (!result || *result != fresh[i]) mismatches[t].push_back(jobs[i].name);
                }
            });
        }
    }
    for (std::size_t t = 0; t < threads; ++t) {
        EXPECT_TRUE(mismatches[t].empty()) << "thread " << t << ": " << ::testing::PrintToString(mismatches[t]);
    }
}

TEST_F(GpuConverterTest, RefusesWhatTheGpuCannotDoBeforeTouchingIt) {
    struct Case {
        const char* name;
        VkFormat source;
        VkFormat target;
        std::uint32_t width;
        std::uint32_t height;
        std::size_t frame_bytes;
        TextureError error;
    };
    using E = TextureError;
    // Required sizes for the short cases: 3 x 3 RGBA8 needs 36 bytes and gets 35. BC7 at 5 x 4
    // needs 2 x 1 blocks, 32 bytes, and gets 16.
    const Case cases[] = {
        {"zero width", VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 0, 4, 64, E::InvalidDimensions{0, 4}},
        {"zero height", VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, 4, 0, 8, E::InvalidDimensions{4, 0}},
        {"beyond the device", VK_FORMAT_R8_UNORM, VK_FORMAT_R8_UNORM, 1u << 20, 1, 1u << 20,
         E::InvalidDimensions{1u << 20, 1}},
        {"short frame", VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 3, 3, 35, E::FrameTooShort{}},
        {"short block frame", VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, 5, 4, 16, E::FrameTooShort{}},
        // 2^31 x 2^29 texels of 16 bytes: 2^64 bytes, which wraps to 0 in 64 bits.
        {"size beyond 64 bits", VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM, 1u << 31, 1u << 29, 0,
         E::FrameTooShort{}},
        {"integer source", VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 4,
         E::UnsupportedFormat{ImageFormat::R8G8B8A8Uint}},
        {"integer target", VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SINT, 1, 1, 4,
         E::UnsupportedFormat{ImageFormat::R16G16B16A16Sint}},
        {"depth source", VK_FORMAT_D16_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 2,
         E::UnsupportedFormat{ImageFormat::D16Unorm}},
        {"depth-stencil target", VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D24_UNORM_S8_UINT, 1, 1, 4,
         E::UnsupportedFormat{ImageFormat::D24UnormS8Uint}},
        {"block target", VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 4, 4, 64,
         E::UnsupportedFormat{ImageFormat::Bc1Typeless}},
        {"target not renderable", VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 1, 1, 4,
         E::UnsupportedFormat{ImageFormat::R9G9B9E5SharedExp}},
        {"unknown format", VK_FORMAT_UNDEFINED, VK_FORMAT_R8G8B8A8_UNORM, 1, 1, 4,
         E::UnsupportedFormat{ImageFormat::Unknown}},
    };
    for (const Case& c : cases) {
        // The frame is zero-filled, of the given length; only its size matters for these cases.
        const Bytes frame(c.frame_bytes);
        const auto result = gpu_convert_frame({}, c.source, c.target, c.width, c.height, frame);
        // Every case must fail, with exactly the error listed for it.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

// Converts with the Vulkan driver hidden, then again with it; prints the two errors' texts and
// exits with 0 when the first two said NoDevice and the last one converted.
[[noreturn]] void convert_without_a_device_then_with_one() {
    ::setenv("VK_DRIVER_FILES", "/nonexistent/ombrel_icd.json", 1);
    ::setenv("VK_ICD_FILENAMES", "/nonexistent/ombrel_icd.json", 1);
    // Eight zero bytes: one BC1 block covering 4 x 4 pixels.
    const Bytes block(8);  // one BC1 block
    const Bytes pixel{128, 128, 0, 255};
    // A block-compressed source is expected to fail with NoDevice, block_compressed set, while the
    // driver files point nowhere.
    const auto blocks = gpu_convert_frame({}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, block);
    // A plain RGBA source that still needs the GPU, here for Z reconstruction; its NoDevice must
    // have block_compressed unset.
    const auto rebuilt = gpu_convert_frame(kind(ImageConvertOptions::ReconstructZ), VK_FORMAT_R8G8B8A8_UNORM,
                                           VK_FORMAT_R8G8B8A8_UNORM, 1, 1, pixel);
    ::unsetenv("VK_DRIVER_FILES");
    ::unsetenv("VK_ICD_FILENAMES");
    // The driver variables are restored, so this call must succeed, which shows the earlier
    // failure did not stick.
    const auto again = gpu_convert_frame({}, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_R8G8B8A8_UNORM, 4, 4, block);
    // Exits with 1 if either call without a driver succeeded or the call after restoring it
    // failed.
    if (blocks || rebuilt || !again) std::exit(1);
    // get_if gives a pointer to the NoDevice error, or null for any other error.
    const auto* no_device = blocks.error().get_if<TextureError::NoDevice>();
    const auto* no_device_either = rebuilt.error().get_if<TextureError::NoDevice>();
    // Passes only when both errors are NoDevice with the expected block_compressed flags and the
    // first one gives a non-empty reason.
    const bool ok = no_device && no_device->block_compressed && !no_device->reason.empty() && no_device_either &&
                    !no_device_either->block_compressed;
    // Both error texts go to stderr, which is what EXPECT_EXIT matches against its pattern.
    std::fprintf(stderr, "%s\n%s\n", blocks.error().to_string().c_str(), rebuilt.error().to_string().c_str());
    std::exit(ok ? 0 : 1);
}

TEST_F(GpuConverterTest, WithoutADeviceTheErrorSaysWhyAndALaterCallTriesAgain) {
    // The shared instance is kept once made, so this runs in a fresh process that has none.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with 0, and its stderr must match both messages in order, each with a
    // reason in parentheses.
    EXPECT_EXIT(convert_without_a_device_then_with_one(), ::testing::ExitedWithCode(0),
                "no Vulkan device: block-compressed images need one \\(.+\\)\n"
                "no Vulkan device: such image conversions need one \\(.+\\)\n");
}

}  // namespace
}  // namespace quarn
