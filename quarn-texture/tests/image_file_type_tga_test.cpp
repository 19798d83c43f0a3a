/*
 * Saves images as TGA through the shared fixture and compares the whole file byte for byte. header
 * builds the 18-byte header expected before the run-length packets, and concat joins byte pieces
 * into the expected file. Further cases pin the header-only output for empty pictures. A last test
 * has Pillow and ImageMagick decode noisy frames back to the same pixels, reordered from BGRA to
 * RGBA.
 */
#include <gtest/gtest.h>

#include "quarn-texture/tests/image_file_fixture.hpp"
#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using T = ImageFileType;
using test::image_of;
using test::noise;
using test::repeated;
using Bytes = std::vector<std::uint8_t>;

// Joins the parts in order; an empty list gives an empty vector.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Builds the 18-byte header with no ID and no colour map. Only the image type, size and depth
// vary, and width and height are stored low byte first. The last byte, 0x20, sets the top-left
// origin, which matches the top-to-bottom rows the readers give.
Bytes header(std::uint8_t type, std::uint16_t width, std::uint16_t height, std::uint8_t depth) {
    return {0,
            0,
            type,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            std::uint8_t(width),
            std::uint8_t(width >> 8),
            std::uint8_t(height),
            std::uint8_t(height >> 8),
            depth,
            0x20};
}

using TgaFile = test::ImageFileTest;

TEST_F(TgaFile, RowsPackIntoRunAndRawPackets) {
    const Bytes p = {1, 2, 3, 4};
    const Bytes q = {9, 8, 7, 6};
    const Bytes different = noise(130 * 4, 7);  // no two neighbours equal in this seed
    struct Case {
        const char* name;
        Image image;
        Bytes packets;
    };
    // Each packet starts with a count byte whose top bit marks a run of one repeated pixel and
    // whose low seven bits hold the count minus 1. For example, 5 5 5 7 8 8 becomes 0x82 5 (three
    // 5s), 0x00 7 (one raw pixel) and 0x81 8 (two 8s). 130 equal pixels split at the 128 limit
    // into 0xFF and 0x81.
    const Case cases[] = {
        {"runs around a lone pixel", image_of(F::R8Unorm, 6, 1, 1, {{5, 5, 5, 7, 8, 8}}), {0x82, 5, 0x00, 7, 0x81, 8}},
        {"raw then run", image_of(F::R8Unorm, 5, 1, 1, {{1, 2, 3, 3, 3}}), {0x01, 1, 2, 0x82, 3}},
        {"130 equal", image_of(F::B8G8R8A8Unorm, 130, 1, 1, {repeated(p, 130)}), concat({{0xFF}, p, {0x81}, p})},
        {"130 different", image_of(F::B8G8R8A8Unorm, 130, 1, 1, {different}),
         concat({{0x7F},
                 Bytes(different.begin(), different.begin() + 512),
                 {0x01},
                 Bytes(different.begin() + 512, different.end())})},
        {"128 equal then another", image_of(F::B8G8R8A8Unorm, 129, 1, 1, {concat({repeated(p, 128), q})}),
         concat({{0xFF}, p, {0x00}, q})},
        {"a single pixel is a run of one", image_of(F::B8G8R8A8Unorm, 1, 1, 1, {p}), concat({{0x80}, p})},
        {"a raw packet may end in two equal pixels", image_of(F::R8Unorm, 4, 1, 1, {{1, 2, 2, 2}}), {0x00, 1, 0x82, 2}},
        {"packets never span rows", image_of(F::R8Unorm, 2, 2, 1, {{4, 4, 4, 4}}), {0x81, 4, 0x81, 4}},
        {"frames stack, later levels left out",
         image_of(F::R8Unorm, 2, 1, 2, {{1, 1, 9}, {2, 3, 9}}),
         {0x81, 1, 0x01, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Grey images expect image type 11 and depth 8; the others expect type 10 and depth 32.
        const bool grey = c.image.format == F::R8Unorm;
        // The stacked height counts every frame, with no cap, and each case here has at most two
        // frames. In the last case the third byte of each frame is its 1 x 1 second level, which
        // is not written.
        const auto stacked = static_cast<std::uint16_t>(c.image.height * c.image.frames.size());
        const Bytes file = saved(c.image, T::Tga, "rows.tga");
        EXPECT_EQ(file,
                  concat({header(grey ? 11 : 10, std::uint16_t(c.image.width), stacked, grey ? 8 : 32), c.packets}));
    }
}

TEST_F(TgaFile, EmptyPicturesAreTheHeaderAlone) {
    struct Case {
        const char* name;
        Image image;
        std::uint16_t width, height;
    };
    // A zero height, a zero width or an empty frame list each produce the header with no packets.
    // With no frames the height is written as 0 while the width stays 4.
    const Case cases[] = {
        {"height 0", image_of(F::B8G8R8A8Unorm, 4, 0, 1, {{}}), 4, 0},
        {"no frames", image_of(F::B8G8R8A8Unorm, 4, 4, 1, {}), 4, 0},
        {"width 0", image_of(F::R8Unorm, 0, 3, 1, {{}}), 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool grey = c.image.format == F::R8Unorm;
        EXPECT_EQ(saved(c.image, T::Tga, "empty.tga"), header(grey ? 11 : 10, c.width, c.height, grey ? 8 : 32));
    }
}

// Runs of equal pixels between noise, so both packet kinds and their limits occur in every row.
Bytes mixed_frame(std::size_t pixels, std::size_t pixel_bytes, std::uint32_t seed) {
    Bytes frame = noise(pixels * pixel_bytes, seed);
    for (std::size_t i = 0; i < pixels; ++i) {
        // Pixels whose index falls in an even block of 50 (0 to 49, 100 to 149, and so on) copy
        // pixel 0. With 300-pixel rows, every row therefore has equal runs at the same columns and
        // noise between them.
        if ((i / 50) % 2 == 0) std::copy_n(frame.begin(), pixel_bytes, frame.begin() + i * pixel_bytes);
    }
    return frame;
}

TEST_F(TgaFile, ReadersSeeEveryPixelWithAlpha) {
    const std::uint32_t width = 300, height = 5;
    struct Case {
        const char* name;
        ImageFormat format;
        std::size_t pixel_bytes;
    };
    const Case cases[] = {
        {"bgra", F::B8G8R8A8Unorm, 4},
        {"bgra srgb", F::B8G8R8A8UnormSrgb, 4},
        {"grey", F::R8Unorm, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> frames;
        // Seven frames with distinct seeds, one more than the six that are written.
        for (std::uint32_t i = 0; i < 7; ++i) frames.push_back(mixed_frame(width * height, c.pixel_bytes, i + 1));
        const Image image = image_of(c.format, width, height, 1, frames);
        const auto file = path("picture.tga");
        ASSERT_TRUE(save_image_file(image, T::Tga, file));

        // The readers give R, G, B, A (or grey); the first six frames, top to bottom.
        std::string expected;
        // Only the first six frames build the expected stream. BGRA pixels are swapped to RGBA,
        // and grey bytes pass through as they are.
        for (std::size_t f = 0; f < 6; ++f) {
            for (std::size_t i = 0; i < frames[f].size(); i += c.pixel_bytes) {
                const std::uint8_t* px = frames[f].data() + i;
                const Bytes out = c.pixel_bytes == 4 ? Bytes{px[2], px[1], px[0], px[3]} : Bytes{px[0]};
                expected.append(out.begin(), out.end());
            }
        }
        const std::string mode = c.pixel_bytes == 4 ? "RGBA" : "L";
        // Pillow writes the size and mode as text, flushes, and then writes the raw pixel bytes.
        // The flush puts the prefix, e.g. "(300, 30)RGBA:", ahead of the binary data in the
        // captured output.
        const auto pillow =
            run("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                "im = Image.open(sys.argv[1]); sys.stdout.write(str(im.size) + im.mode + ':'); "
                "sys.stdout.flush(); sys.stdout.buffer.write(im.tobytes())\" " +
                file.string());
        EXPECT_EQ(pillow.status, 0);
        // EXPECT_TRUE with a 20-character prefix keeps the 36000 bytes of binary RGBA out of the
        // failure message.
        EXPECT_TRUE(pillow.text == "(300, 30)" + mode + ":" + expected) << pillow.text.substr(0, 20);
        const auto magick =
            run("/usr/bin/convert " + file.string() + " -depth 8 " + (c.pixel_bytes == 4 ? "RGBA:-" : "GRAY:-"));
        EXPECT_EQ(magick.status, 0);
        EXPECT_TRUE(magick.text == expected) << magick.text.size() << " bytes";
    }
}

}  // namespace
}  // namespace quarn
