/*
 * Saves images as PNG through the shared fixture and checks each file two ways. Through the test
 * reader, libpng must give back the stacked frames with the expected colour type, bit depth, text
 * chunks and sRGB marking. pngcheck must accept the file and list its chunks in the expected
 * order.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <sstream>

#include "quarn-texture/tests/image_file_fixture.hpp"
#include "quarn-texture/tests/reader/png_read.hpp"
#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using T = ImageFileType;
using test::image_of;
using test::noise;
using Bytes = std::vector<std::uint8_t>;

using PngFile = test::ImageFileTest;

TEST_F(PngFile, LibpngReadsBackEveryFormatStacked) {
    struct Case {
        const char* name;
        ImageFormat format;
        std::uint32_t width, height, frames;
        int color_type, bit_depth;
    };
    const Case cases[] = {
        {"rgba16", F::R16G16B16A16Unorm, 5, 3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"rgba8", F::R8G8B8A8Unorm, 7, 3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rgba8 srgb", F::R8G8B8A8UnormSrgb, 3, 3, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"rg16 as grey and alpha", F::R16G16Unorm, 4, 2, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"rg8 as grey and alpha", F::R8G8Unorm, 4, 2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"r16", F::R16Unorm, 3, 5, 2, PNG_COLOR_TYPE_GRAY, 16},
        {"r8", F::R8Unorm, 9, 2, 1, PNG_COLOR_TYPE_GRAY, 8},
        {"r1 with a partial last byte", F::R1Unorm, 9, 3, 2, PNG_COLOR_TYPE_GRAY, 1},
        {"eight frames keep six", F::R8G8B8A8Unorm, 4, 4, 8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // stacked_noise gives the image together with the bytes a reader should see when its
        // frames are laid top to bottom.
        auto [image, expected] = test::stacked_noise(c.format, c.width, c.height, c.frames);
        const auto file = path("image.png");
        ASSERT_TRUE(save_image_file(image, T::Png, file));
        auto read_back = test::read_png(file);
        ASSERT_TRUE(read_back.has_value());
        auto& read = *read_back;
        EXPECT_EQ(read.width, c.width);
        // Frames past the sixth are dropped: eight 4-row frames come back as 24 rows.
        EXPECT_EQ(read.height, c.height * std::min(c.frames, 6u));
        EXPECT_EQ(read.color_type, c.color_type);
        EXPECT_EQ(read.bit_depth, c.bit_depth);
        EXPECT_EQ(read.interlace, PNG_INTERLACE_NONE);
        if (c.format == F::R1Unorm) {
            // The 9th bit ends each row; libpng does not hand back the padding bits after it.
            for (std::size_t i = 1; i < expected.size(); i += 2) {
                expected[i] &= 0x80;
                read.pixels[i] &= 0x80;
            }
        }
        EXPECT_EQ(read.pixels, expected);
        // Both text entries must come back in this order, Software before Author.
        EXPECT_EQ(read.texts, (std::vector<std::pair<std::string, std::string>>{{"Software", "Exported by QuarnLib"},
                                                                                {"Author", "Kavrin"}}));
        // Only the sRGB format is marked, and then with the perceptual intent.
        EXPECT_EQ(read.srgb, c.format == F::R8G8B8A8UnormSrgb);
        if (read.srgb) {
            EXPECT_EQ(read.intent, PNG_sRGB_INTENT_PERCEPTUAL);
        }
    }
}

// The chunk names pngcheck lists, consecutive IDATs as one.
std::vector<std::string> chunk_names(const std::string& listing) {
    std::vector<std::string> names;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // Any line containing "chunk " counts, and the four characters after it are the name.
        const auto at = line.find("chunk ");
        if (at == std::string::npos) continue;
        const std::string name = line.substr(at + 6, 4);
        // A name is skipped only when it is IDAT and repeats the previous one. So IDAT IDAT IEND
        // becomes IDAT IEND, while two tEXt chunks stay separate.
        if (names.empty() || names.back() != name || name != "IDAT") names.push_back(name);
    }
    return names;
}

TEST_F(PngFile, PngcheckAcceptsTheChunkOrder) {
    struct Case {
        ImageFormat format;
        std::vector<std::string> chunks;
    };
    const Case cases[] = {
        {F::R8G8B8A8Unorm, {"IHDR", "tEXt", "tEXt", "IDAT", "IEND"}},
        {F::R8G8B8A8UnormSrgb, {"IHDR", "sRGB", "tEXt", "tEXt", "IDAT", "IEND"}},
    };
    for (const Case& c : cases) {
        // The format's numeric value labels each case.
        SCOPED_TRACE(static_cast<int>(c.format));
        // Large enough for several IDAT chunks.
        const Image image = image_of(c.format, 256, 256, 1, {noise(256 * 256 * 4, 5)});
        const auto file = path("checked.png");
        ASSERT_TRUE(save_image_file(image, T::Png, file));
        const auto check = run("pngcheck -v " + file.string());
        EXPECT_EQ(check.status, 0) << check.text;
        // Both pngcheck's exit status and its summary line are required, and the full listing is
        // printed on failure.
        EXPECT_NE(check.text.find("No errors detected"), std::string::npos) << check.text;
        EXPECT_EQ(chunk_names(check.text), c.chunks) << check.text;
        // The perceptual intent line appears only with an sRGB chunk, so its presence must match
        // the format.
        const bool perceptual = check.text.find("rendering intent = perceptual") != std::string::npos;
        EXPECT_EQ(perceptual, c.format == F::R8G8B8A8UnormSrgb);
    }
}

}  // namespace
}  // namespace quarn
