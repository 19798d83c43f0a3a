/*
 * Checks that save_image_file refuses what it cannot write with the exact error, and that nothing
 * is left in the test's temporary folder afterwards. Refusals come from unsupported file types or
 * formats, dimensions a header cannot hold, and frames shorter than their surfaces. Write faults
 * are injected with ScopedWriteFault and reported as Io, or as TiffEncoding for TIFF, carrying the
 * path and the system's message. A last test saves into an OutputFile it opens itself and checks
 * that a refused PVR leaves its position at zero.
 */
#include "quarn-texture/image_file.hpp"

#include <gtest/gtest.h>

#include "quarn-texture/tests/image_file_fixture.hpp"
#include "quarn-texture/tests/test_image.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using T = ImageFileType;
using test::image_of;
using test::noise;

using ImageFileRefusals = test::ImageFileTest;

TEST_F(ImageFileRefusals, RefusedImagesGiveTheirErrorAndLeaveNoFile) {
    const std::vector<std::uint8_t> rgba4x4(64, 0x80);
    struct Case {
        const char* name;
        Image image;
        ImageFileType type;
        TextureError error;
    };
    // Worked sizes: a 4 x 4 RGBA surface is 64 bytes and its 2 x 2 level 16, so 79 is one short of
    // a two-level DDS frame. A 9-pixel 1-bit row rounds up to 2 bytes, so 3 bytes miss the second
    // row of 9 x 2. The reported height is the frame height times the frame count, so TIFF with no
    // frames gives 4 x 0 and the TGA case 20000 x 6.
    const Case cases[] = {
        {"pvr", image_of(F::R8G8B8A8Unorm, 4, 4, 1, {rgba4x4}), T::Pvr, TextureError::UnsupportedFileType{}},
        {"png of bgra", image_of(F::B8G8R8A8Unorm, 4, 4, 1, {rgba4x4}), T::Png,
         TextureError::UnsupportedFileFormat{T::Png, F::B8G8R8A8Unorm}},
        {"png of bc1", image_of(F::Bc1Unorm, 4, 4, 1, {std::vector<std::uint8_t>(8)}), T::Png,
         TextureError::UnsupportedFileFormat{T::Png, F::Bc1Unorm}},
        {"tiff of bgra", image_of(F::B8G8R8A8Unorm, 4, 4, 1, {rgba4x4}), T::Tiff,
         TextureError::UnsupportedFileFormat{T::Tiff, F::B8G8R8A8Unorm}},
        {"tiff of rg8", image_of(F::R8G8Unorm, 4, 4, 1, {std::vector<std::uint8_t>(32)}), T::Tiff,
         TextureError::UnsupportedFileFormat{T::Tiff, F::R8G8Unorm}},
        {"tga of rgba", image_of(F::R8G8B8A8Unorm, 4, 4, 1, {rgba4x4}), T::Tga,
         TextureError::UnsupportedFileFormat{T::Tga, F::R8G8B8A8Unorm}},
        {"tga too wide", image_of(F::R8Unorm, 70000, 10, 1, {std::vector<std::uint8_t>(700000)}), T::Tga,
         TextureError::InvalidDimensions{70000, 10}},
        // Six frames of 20000 rows stack to 120000, more than the header holds; the check comes
        // before the frames are looked at.
        {"tga stacked too tall", image_of(F::B8G8R8A8Unorm, 100, 20000, 1, std::vector<std::vector<std::uint8_t>>(6)),
         T::Tga, TextureError::InvalidDimensions{100, 120000}},
        {"tiff without frames", image_of(F::R8G8B8A8Unorm, 4, 4, 1, {}), T::Tiff,
         TextureError::InvalidDimensions{4, 0}},
        {"tiff of zero width", image_of(F::R8Unorm, 0, 4, 1, {{}}), T::Tiff, TextureError::InvalidDimensions{0, 4}},
        {"dds frame short of its mip chain", image_of(F::R8G8B8A8Unorm, 4, 4, 2, {std::vector<std::uint8_t>(64 + 15)}),
         T::Dds, TextureError::FrameTooShort{}},
        {"dds second frame short", image_of(F::Bc1Unorm, 4, 4, 0, {std::vector<std::uint8_t>(8), {1, 2, 3}}), T::Dds,
         TextureError::FrameTooShort{}},
        {"png second frame short", image_of(F::R8G8B8A8Unorm, 4, 4, 1, {rgba4x4, std::vector<std::uint8_t>(63)}),
         T::Png, TextureError::FrameTooShort{}},
        {"png 16-bit frame short", image_of(F::R16Unorm, 4, 4, 1, {std::vector<std::uint8_t>(31)}), T::Png,
         TextureError::FrameTooShort{}},
        {"png 1-bit frame short", image_of(F::R1Unorm, 9, 2, 1, {std::vector<std::uint8_t>(3)}), T::Png,
         TextureError::FrameTooShort{}},
        {"tiff single frame short", image_of(F::R32Float, 4, 4, 1, {std::vector<std::uint8_t>(63)}), T::Tiff,
         TextureError::FrameTooShort{}},
        {"tiff second frame short", image_of(F::R8Unorm, 4, 4, 1, {std::vector<std::uint8_t>(16), {}}), T::Tiff,
         TextureError::FrameTooShort{}},
        {"tga frame short", image_of(F::B8G8R8A8Unorm, 4, 4, 1, {std::vector<std::uint8_t>(60)}), T::Tga,
         TextureError::FrameTooShort{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same name is reused and the folder must be empty after each case, so even a partly
        // written file fails the case that left it.
        EXPECT_EQ(save_image_file(c.image, c.type, path("refused")), std::unexpected(c.error));
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(ImageFileRefusals, PngWithoutRowsFailsInTheEncoder) {
    // These are the same two images TIFF refuses by dimensions up front; PNG hands them to its
    // encoder instead, and only the error's type is checked, not its message.
    for (const Image& image : {image_of(F::R8G8B8A8Unorm, 4, 4, 1, {}), image_of(F::R8Unorm, 0, 4, 1, {{}})}) {
        const auto saved = save_image_file(image, T::Png, path("empty.png"));
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().is<TextureError::PngEncoding>());
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(ImageFileRefusals, WriteFailuresGiveTheirErrorAndLeaveNoFile) {
    // Frames larger than the file's buffer, so the fault hits while pixels are handed over; the
    // small PNG fits the buffer, so its fault shows only when the file is committed.
    const Image rgba = image_of(F::R8G8B8A8Unorm, 64, 64, 1, {noise(64 * 64 * 4, 1), noise(64 * 64 * 4, 2)});
    const Image bgra = image_of(F::B8G8R8A8Unorm, 64, 64, 1, {noise(64 * 64 * 4, 3)});
    const Image small = image_of(F::R8Unorm, 4, 4, 1, {noise(16, 4)});
    enum class Kind { Io, Tiff };
    struct Case {
        const char* name;
        // A reference to the images declared above, which outlive the case table.
        const Image& image;
        ImageFileType type;
        std::uint64_t fault_after;
        Kind kind;
    };
    const Case cases[] = {
        {"dds", rgba, T::Dds, 100, Kind::Io},
        {"png", rgba, T::Png, 4096, Kind::Io},
        {"tiff", rgba, T::Tiff, 4096, Kind::Tiff},
        {"tga", bgra, T::Tga, 4096, Kind::Io},
        {"small png at commit", small, T::Png, 10, Kind::Io},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault object is built anew in each iteration from that case's count and ends with
        // it.
        const ScopedWriteFault fault(c.fault_after);
        const auto saved = save_image_file(c.image, c.type, path("faulty"));
        ASSERT_FALSE(saved);
        switch (c.kind) {
            case Kind::Io:
                ASSERT_TRUE(saved.error().is<TextureError::Io>());
                EXPECT_EQ(saved.error().get_if<TextureError::Io>()->error.message,
                          "cannot write " + path("faulty").string() + ": Input/output error");
                break;
            // TIFF reports the same message as the other types, wrapped as TiffEncoding rather
            // than Io.
            case Kind::Tiff:
                ASSERT_TRUE(saved.error().is<TextureError::TiffEncoding>());
                EXPECT_EQ(saved.error().get_if<TextureError::TiffEncoding>()->message,
                          "cannot write " + path("faulty").string() + ": Input/output error");
                break;
        }
        // Even when the fault hits partway through the pixels, the folder must be empty
        // afterwards.
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(ImageFileRefusals, PvrWritesNothingIntoAGivenFile) {
    auto file = OutputFile::create(path("image.pvr"));
    ASSERT_TRUE(file);
    const Image image = image_of(F::R8G8B8A8Unorm, 1, 1, 1, {{1, 2, 3, 4}});
    EXPECT_EQ(image.save(*file, T::Pvr), std::unexpected(TextureError::UnsupportedFileType{}));
    // The test opens the file itself, so the folder check cannot apply; a position of 0 shows the
    // PVR refusal comes before a single byte is written.
    EXPECT_EQ(file->position(), IoResult<std::uint64_t>(0));
}

}  // namespace
}  // namespace quarn
