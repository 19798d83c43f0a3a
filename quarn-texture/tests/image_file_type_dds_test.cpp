/*
 * Saves images as DDS through the shared fixture and checks the saved bytes. A table of cases pins
 * every header word, the optional five-word extension and the pixel payload. A set of 4 x 4
 * pictures is then opened by Pillow and ImageMagick to confirm the first two pixels. The
 * little-endian readers u32_at and text_at pull words and tags out of the bytes that saved
 * returns.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "quarn-texture/tests/image_file_fixture.hpp"
#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using T = ImageFileType;
using test::image_of;
using test::noise;
using Frames = std::vector<std::vector<std::uint8_t>>;

// Assembles four bytes little-endian, with the lowest address lowest: 7C 00 00 00 gives 124. The
// caller must keep offset + 4 within the vector.
std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
           std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24;
}

// Copies four bytes as text, so a saved file satisfies text_at(file, 0) == "DDS ". The same range
// rule as u32_at holds.
std::string text_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::string(bytes.begin() + offset, bytes.begin() + offset + 4);
}

using DdsFile = test::ImageFileTest;

TEST_F(DdsFile, HeadersDescribeFormatFramesAndMips) {
    // One expected header per image. flags, pitch and pixel_flags are the words at 8, 20 and 80,
    // four_cc is the tag at 84, and caps and caps2 are the words at 108 and 112. dx10 holds the
    // five words expected at 128 when an extension header follows.
    struct Case {
        const char* name;
        Image image;
        std::uint32_t flags, pitch, pixel_flags;
        const char* four_cc;  // empty for none
        std::uint32_t caps, caps2;
        std::optional<std::array<std::uint32_t, 5>> dx10;
    };
    // Flag parts are combined per case: linear goes with block formats and pitch with per-pixel
    // formats, and mips is left out exactly when mip_count is 0. The pitch word follows the top
    // level: bc1 256 x 128 is 64 x 32 blocks of 8 bytes, 16384; rgba8 100 wide is 400 bytes a row;
    // bc3 5 x 5 rounds up to 2 x 2 blocks of 16 bytes, 64.
    const std::uint32_t base = 0x1007, linear = 0x80000, pitch = 0x8, mips = 0x20000;
    // Caps: a single level is a plain texture; a mip chain adds MIPMAP and COMPLEX, a cube COMPLEX.
    const Case cases[] = {
        {"bc1 with one level", image_of(F::Bc1Unorm, 256, 128, 1, {noise(16384, 1)}), base | linear | mips, 16384, 0x4,
         "DXT1", 0x1000, 0, std::nullopt},
        {"bc3 5x5", image_of(F::Bc3Unorm, 5, 5, 1, {noise(64, 2)}), base | linear | mips, 64, 0x4, "DXT5", 0x1000, 0,
         std::nullopt},
        {"bc1 2x2", image_of(F::Bc1Unorm, 2, 2, 1, {noise(8, 3)}), base | linear | mips, 8, 0x4, "DXT1", 0x1000, 0,
         std::nullopt},
        {"bc4", image_of(F::Bc4Unorm, 4, 4, 1, {noise(8, 4)}), base | linear | mips, 8, 0x4, "ATI1", 0x1000, 0,
         std::nullopt},
        {"rgba8", image_of(F::R8G8B8A8Unorm, 100, 50, 1, {noise(20000, 5)}), base | pitch | mips, 400, 0x4, "DX10",
         0x1000, 0, std::array<std::uint32_t, 5>{28, 3, 0, 1, 0}},
        {"srgb bc1 needs dx10", image_of(F::Bc1UnormSrgb, 4, 4, 1, {noise(8, 6)}), base | linear | mips, 8, 0x4, "DX10",
         0x1000, 0, std::array<std::uint32_t, 5>{72, 3, 0, 1, 0}},
        {"bc1 cube", image_of(F::Bc1Unorm, 4, 4, 1, Frames(6, noise(8, 7))), base | linear | mips, 8, 0x4, "DXT1",
         0x1008, 0xFE00, std::nullopt},
        {"rgba8 cube", image_of(F::R8G8B8A8Unorm, 2, 2, 1, Frames(6, noise(16, 8))), base | pitch | mips, 8, 0x4,
         "DX10", 0x1008, 0xFE00, std::array<std::uint32_t, 5>{28, 3, 4, 1, 0}},
        {"bc1 array of three", image_of(F::Bc1Unorm, 4, 4, 1, Frames(3, noise(8, 9))), base | linear | mips, 8, 0x4,
         "DX10", 0x1000, 0, std::array<std::uint32_t, 5>{71, 3, 0, 3, 0}},
        {"bc7 array of seven", image_of(F::Bc7Unorm, 4, 4, 1, Frames(7, noise(16, 10))), base | linear | mips, 16, 0x4,
         "DX10", 0x1000, 0, std::array<std::uint32_t, 5>{98, 3, 0, 7, 0}},
        {"rgb24", image_of(F::R8G8B8, 10, 1, 1, {noise(30, 11)}), base | pitch | mips, 30, 0x40, "", 0x1000, 0,
         std::nullopt},
        {"no mip count", image_of(F::R8Unorm, 3, 3, 0, {noise(9, 12)}), base | pitch, 3, 0x4, "DX10", 0x1000, 0,
         std::array<std::uint32_t, 5>{61, 3, 0, 1, 0}},
        {"cube without mip count", image_of(F::Bc1Unorm, 4, 4, 0, Frames(6, noise(8, 13))), base | linear, 8, 0x4,
         "DXT1", 0x1008, 0xFE00, std::nullopt},
        {"mip chain", image_of(F::R8G8B8A8Unorm, 4, 2, 3, {noise(32 + 8 + 4, 14)}), base | pitch | mips, 16, 0x4,
         "DX10", 0x401008, 0, std::array<std::uint32_t, 5>{28, 3, 0, 1, 0}},
        {"bc1 cube with a mip chain", image_of(F::Bc1Unorm, 8, 8, 2, Frames(6, noise(32 + 8, 15))),
         base | linear | mips, 32, 0x4, "DXT1", 0x401008, 0xFE00, std::nullopt},
        {"no frames", image_of(F::Bc3Unorm, 8, 8, 1, {}), base | linear | mips, 64, 0x4, "DXT5", 0x1000, 0,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 128-byte minimum checked next keeps every header read below inside the file.
        const auto file = saved(c.image, T::Dds, "image.dds");
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(text_at(file, 0), "DDS ");
        // The size word is 124 in every case, so the header ends at 4 + 124 = 128.
        EXPECT_EQ(u32_at(file, 4), 124u);
        EXPECT_EQ(u32_at(file, 8), c.flags);
        // Height is stored before width.
        EXPECT_EQ(u32_at(file, 12), c.image.height);
        EXPECT_EQ(u32_at(file, 16), c.image.width);
        EXPECT_EQ(u32_at(file, 20), c.pitch);
        // The depth word is 1 in every case, cubes and arrays included. The word at 28 is the
        // level count as given, 0 when the image has none.
        EXPECT_EQ(u32_at(file, 24), 1u);
        EXPECT_EQ(u32_at(file, 28), c.image.mip_count);
        // The eleven words from 32 to 72 must all be zero.
        for (std::size_t offset = 32; offset < 76; offset += 4) EXPECT_EQ(u32_at(file, offset), 0u);
        EXPECT_EQ(u32_at(file, 76), 32u);
        EXPECT_EQ(u32_at(file, 80), c.pixel_flags);
        const bool rgb24 = c.image.format == F::R8G8B8;
        // The ternary evaluates only its chosen branch, so the empty four_cc of the rgb24 case is
        // never read. The tag's four bytes are compared as one little-endian word, so "DXT1" must
        // sit in the file as D, X, T, 1.
        EXPECT_EQ(u32_at(file, 84), rgb24 ? 0u : u32_at(std::vector<std::uint8_t>(c.four_cc, c.four_cc + 4), 0));
        // Red is the first byte of a pixel: the lowest byte of the little-endian word.
        const std::array<std::uint32_t, 5> rgb =
            rgb24 ? std::array<std::uint32_t, 5>{24, 0xFF, 0xFF00, 0xFF0000, 0} : std::array<std::uint32_t, 5>{};
        // The five words from 88 are the bit count and the red, green, blue and alpha masks. They
        // are set only for the 24-bit layout and are zero otherwise.
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(u32_at(file, 88 + 4 * i), rgb[i]);
        EXPECT_EQ(u32_at(file, 108), c.caps);
        EXPECT_EQ(u32_at(file, 112), c.caps2);
        // The three words from 116 to 124 must be zero.
        for (std::size_t offset = 116; offset < 128; offset += 4) EXPECT_EQ(u32_at(file, offset), 0u);
        // Pixel data starts right after the header, or 20 bytes later when the five-word extension
        // is expected.
        std::size_t data = 128;
        if (c.dx10) {
            // Arrays give their frame count in the fourth word (3 and 7). The rgba8 cube keeps 1
            // there and has 4 in the third word.
            for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(u32_at(file, 128 + 4 * i), (*c.dx10)[i]);
            data = 148;
        }
        std::vector<std::uint8_t> pixels;
        for (const auto& frame : c.image.frames) pixels.insert(pixels.end(), frame.begin(), frame.end());
        // The payload is every frame concatenated with nothing between. std::min keeps the start
        // iterator inside a file shorter than the expected offset, and the "no frames" case
        // expects an empty payload.
        EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + std::min(data, file.size()), file.end()), pixels);
    }
}

// An R8 2 x 2 single level needs only 4 bytes, yet all 6 bytes of the frame are expected after the
// 148 header bytes.
TEST_F(DdsFile, FramesLongerThanTheirChainAreWrittenWhole) {
    const Image image = image_of(F::R8Unorm, 2, 2, 1, {{1, 2, 3, 4, 5, 6}});
    const auto file = saved(image, T::Dds, "long.dds");
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 148, file.end()), image.frames[0]);
}

// A 4 x 4 block whose first pixel is red and the others blue, in every 8-bit layout readers know.
struct RedFirst {
    const char* name;
    Image image;
    std::array<int, 4> first;  // RGBA the readers give for the first pixel
    bool magick;               // ImageMagick reads it as well
};

// The bc1 and bc3 frames are hand-built blocks that encode the picture directly.
std::vector<RedFirst> red_first_images() {
    // Appends rest for pixels 1 to 15 after first, giving the 16 pixels of a 4 x 4 frame: 64 bytes
    // for rgba8, 48 for rgb24.
    auto per_pixel = [](std::vector<std::uint8_t> first, std::vector<std::uint8_t> rest) {
        std::vector<std::uint8_t> frame = first;
        for (int i = 1; i < 16; ++i) frame.insert(frame.end(), rest.begin(), rest.end());
        return frame;
    };
    // Colour 0 red, colour 1 blue (565), index 0 for the first pixel, 1 for the others.
    const std::vector<std::uint8_t> bc1 = {0x00, 0xF8, 0x1F, 0x00, 0x54, 0x55, 0x55, 0x55};
    // Alpha 0 = 0x80 for the first pixel, alpha 1 = 0xFF for the others (six-alpha mode).
    std::vector<std::uint8_t> bc3 = {0x80, 0xFF};
    // Each pixel has three index bits. Pixel 0 keeps index 0, and each later pixel i sets bit 3i
    // to select alpha 1, so the low byte has bits 3 and 6 set, 0x48.
    std::uint64_t alpha_indices = 0;
    for (int i = 1; i < 16; ++i) alpha_indices |= std::uint64_t{1} << (3 * i);
    // The 48 index bits go out low byte first as six bytes, after the two alpha endpoints and
    // before the colour block shared with bc1.
    for (int i = 0; i < 6; ++i) bc3.push_back(static_cast<std::uint8_t>(alpha_indices >> (8 * i)));
    bc3.insert(bc3.end(), bc1.begin(), bc1.end());
    return {
        {"rgba8",
         image_of(F::R8G8B8A8Unorm, 4, 4, 1, {per_pixel({255, 0, 0, 128}, {0, 0, 255, 255})}),
         {255, 0, 0, 128},
         false},
        {"rgba8 srgb",
         image_of(F::R8G8B8A8UnormSrgb, 4, 4, 1, {per_pixel({255, 0, 0, 128}, {0, 0, 255, 255})}),
         {255, 0, 0, 128},
         false},
        // ImageMagick 6 ignores the masks of 24-bit files and always reads B, G, R.
        {"rgb24", image_of(F::R8G8B8, 4, 4, 1, {per_pixel({255, 0, 0}, {0, 0, 255})}), {255, 0, 0, 255}, false},
        {"bc1", image_of(F::Bc1Unorm, 4, 4, 1, {bc1}), {255, 0, 0, 255}, true},
        {"bc3", image_of(F::Bc3Unorm, 4, 4, 1, {bc3}), {255, 0, 0, 128}, true},
    };
}

// Formats the four channels as space-separated decimals, e.g. "255 0 0 128", the same way Python's
// print separates the pixel values.
std::string rgba_text(std::array<int, 4> rgba) {
    std::ostringstream text;
    text << rgba[0] << ' ' << rgba[1] << ' ' << rgba[2] << ' ' << rgba[3];
    return text.str();
}

TEST_F(DdsFile, ReadersSeeRedFirstPixelAndAlpha) {
    for (const RedFirst& c : red_first_images()) {
        SCOPED_TRACE(c.name);
        const auto file = path("red.dds");
        ASSERT_TRUE(save_image_file(c.image, T::Dds, file));
        // Every case expects an opaque blue second pixel, whatever the first pixel's alpha.
        const std::string expected = rgba_text(c.first) + " / 0 0 255 255\n";
        // Pillow prints the size tuple, the first pixel's four channels, a slash and the second
        // pixel, all separated by spaces. A passing rgba8 run reads "(4, 4) 255 0 0 128 / 0 0 255
        // 255".
        const auto pillow =
            run("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                "im = Image.open(sys.argv[1]).convert('RGBA'); "
                "print(im.size, *im.getpixel((0, 0)), '/', *im.getpixel((1, 0)))\" " +
                file.string());
        EXPECT_EQ(pillow.status, 0);
        EXPECT_EQ(pillow.text, "(4, 4) " + expected);
        // Only the cases with the magick flag, the block-compressed ones, are also checked with
        // ImageMagick.
        if (!c.magick) continue;
        // convert writes raw 8-bit RGBA to a pipe, and od prints its first 8 bytes, the first two
        // pixels, as unsigned decimals.
        const auto magick = run("/usr/bin/convert " + file.string() + " -depth 8 RGBA:- | od -An -tu1 -N8");
        EXPECT_EQ(magick.status, 0);
        std::istringstream values(magick.text);
        std::array<int, 8> got{};
        // Reads eight numbers whatever spacing od uses. got starts zeroed, so short output fails
        // the comparison with zeros.
        for (int& v : got) values >> v;
        EXPECT_EQ(
            rgba_text({got[0], got[1], got[2], got[3]}) + " / " + rgba_text({got[4], got[5], got[6], got[7]}) + "\n",
            expected);
    }
}

}  // namespace
}  // namespace quarn
