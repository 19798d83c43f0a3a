/*
 * Saves images as TIFF through the shared fixture and opens them with libtiff. The test checks the
 * header, the tags, the optional ICC profile and every pixel row, then runs tiffinfo to see the
 * same tags as text. TiffClose lets a unique_ptr close the handle on every exit path, including
 * failed ASSERTs. tag and text_tag read single fields.
 */
#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>

#include "quarn-texture/tests/image_file_fixture.hpp"
#include "quarn-texture/tests/test_image.hpp"

namespace quarn {
namespace {

using F = ImageFormat;
using T = ImageFileType;
using test::image_of;
using test::noise;
using Bytes = std::vector<std::uint8_t>;

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Reads one field into a value-initialised V, so a missing tag gives 0 as well as a failed
// expectation. V must be the type libtiff uses for that tag (32-bit for width and length, 16-bit
// for the others here), because TIFFGetField writes through the pointer as that type.
template <class V>
V tag(TIFF* tiff, ttag_t name) {
    V value{};
    EXPECT_EQ(TIFFGetField(tiff, name, &value), 1) << name;
    return value;
}

std::string text_tag(TIFF* tiff, ttag_t name) {
    const char* text = nullptr;
    // A missing tag reads as "(none)" rather than building a string from the null pointer.
    return TIFFGetField(tiff, name, &text) == 1 ? std::string(text) : std::string("(none)");
}

using TiffFile = test::ImageFileTest;

TEST_F(TiffFile, LibtiffReadsBackEveryFormatStacked) {
    struct Case {
        const char* name;
        ImageFormat format;
        std::uint32_t width, height, frames;
        std::uint16_t photometric, samples, bits, sample_format;
    };
    const Case cases[] = {
        {"rgba float", F::R32G32B32A32Float, 5, 3, 2, PHOTOMETRIC_RGB, 4, 32, SAMPLEFORMAT_IEEEFP},
        {"rgba16", F::R16G16B16A16Unorm, 5, 3, 1, PHOTOMETRIC_RGB, 4, 16, SAMPLEFORMAT_UINT},
        {"rgba8", F::R8G8B8A8Unorm, 7, 3, 3, PHOTOMETRIC_RGB, 4, 8, SAMPLEFORMAT_UINT},
        {"rgba8 srgb", F::R8G8B8A8UnormSrgb, 3, 3, 1, PHOTOMETRIC_RGB, 4, 8, SAMPLEFORMAT_UINT},
        {"r float", F::R32Float, 4, 2, 2, PHOTOMETRIC_MINISBLACK, 1, 32, SAMPLEFORMAT_IEEEFP},
        {"r16", F::R16Unorm, 3, 5, 2, PHOTOMETRIC_MINISBLACK, 1, 16, SAMPLEFORMAT_UINT},
        {"two r8 frames", F::R8Unorm, 2, 2, 2, PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_UINT},
        {"seven frames keep six", F::R8Unorm, 9, 2, 7, PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_UINT},
        // Taller than one strip.
        {"many strips", F::R8G8B8A8Unorm, 1024, 600, 1, PHOTOMETRIC_RGB, 4, 8, SAMPLEFORMAT_UINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [image, expected] = test::stacked_noise(c.format, c.width, c.height, c.frames);
        const auto file = path("image.tiff");
        ASSERT_TRUE(save_image_file(image, T::Tiff, file));
        const Bytes bytes = this->bytes(file);
        ASSERT_GE(bytes.size(), 8u);
        // The first four bytes must be "II" followed by 42 as a little-endian 16-bit word.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'I', 'I', 42, 0}));

        std::unique_ptr<TIFF, TiffClose> tiff(TIFFOpen(file.c_str(), "r"));
        ASSERT_TRUE(tiff);
        TIFF* t = tiff.get();
        EXPECT_EQ(tag<std::uint32_t>(t, TIFFTAG_IMAGEWIDTH), c.width);
        // Frames past the sixth are dropped: seven 2-row frames give 12 rows.
        EXPECT_EQ(tag<std::uint32_t>(t, TIFFTAG_IMAGELENGTH), c.height * std::min(c.frames, 6u));
        EXPECT_EQ(tag<std::uint16_t>(t, TIFFTAG_PHOTOMETRIC), c.photometric);
        EXPECT_EQ(tag<std::uint16_t>(t, TIFFTAG_SAMPLESPERPIXEL), c.samples);
        EXPECT_EQ(tag<std::uint16_t>(t, TIFFTAG_BITSPERSAMPLE), c.bits);
        EXPECT_EQ(tag<std::uint16_t>(t, TIFFTAG_SAMPLEFORMAT), c.sample_format);
        // Every case uses Deflate with no predictor, whatever the sample format.
        EXPECT_EQ(tag<std::uint16_t>(t, TIFFTAG_COMPRESSION), COMPRESSION_ADOBE_DEFLATE);
        EXPECT_EQ(tag<std::uint16_t>(t, TIFFTAG_PREDICTOR), PREDICTOR_NONE);
        EXPECT_EQ(text_tag(t, TIFFTAG_SOFTWARE), "Exported by QuarnLib");
        EXPECT_EQ(text_tag(t, TIFFTAG_ARTIST), "Kavrin");
        std::uint16_t extra_count = 0;
        std::uint16_t* extra = nullptr;
        // The return value is not checked here. When the tag is absent the count keeps its initial
        // 0, which the next check expects for one-sample formats.
        TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
        // Four-sample formats carry one unassociated alpha sample; one-sample formats carry none.
        EXPECT_EQ(extra_count, c.samples == 4 ? 1 : 0);
        if (extra_count == 1) {
            EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
        }
        std::uint32_t profile_size = 0;
        void* profile = nullptr;
        const bool has_profile = TIFFGetField(t, TIFFTAG_ICCPROFILE, &profile_size, &profile) == 1;
        EXPECT_EQ(has_profile, c.format == F::R8G8B8A8UnormSrgb);
        if (has_profile) {
            // The profile must be 3144 bytes, with the ICC signature "acsp" at offset 36 and the
            // sRGB description text somewhere inside.
            ASSERT_EQ(profile_size, 3144u);
            const std::string text(static_cast<const char*>(profile), profile_size);
            EXPECT_EQ(text.substr(36, 4), "acsp");
            EXPECT_NE(text.find("sRGB IEC61966-2.1"), std::string::npos);
        }

        Bytes pixels;
        // One buffer, sized by libtiff for a single scanline, is reused for every row.
        Bytes row(static_cast<std::size_t>(TIFFScanlineSize(t)));
        const std::uint32_t rows = c.height * std::min(c.frames, 6u);
        // Rows are read in ascending order, as libtiff's scanline reading of compressed strips
        // requires. The "many strips" case crosses strip boundaries this way.
        for (std::uint32_t y = 0; y < rows; ++y) {
            ASSERT_EQ(TIFFReadScanline(t, row.data(), y, 0), 1);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
        EXPECT_EQ(pixels, expected);
        EXPECT_EQ(TIFFReadDirectory(t), 0);  // one page only
    }
}

TEST_F(TiffFile, TiffinfoShowsDeflateCreditsAndProfile) {
    const Image srgb = image_of(F::R8G8B8A8UnormSrgb, 4, 4, 1, {noise(64, 1)});
    const auto file = path("srgb.tiff");
    ASSERT_TRUE(save_image_file(srgb, T::Tiff, file));
    // 2>&1 brings libtiff warnings into the captured text, where the "Warning" check below can see
    // them.
    const auto info = run("tiffinfo " + file.string() + " 2>&1");
    EXPECT_EQ(info.status, 0);
    for (const char* line : {"Compression Scheme: AdobeDeflate", "Software: Exported by QuarnLib", "Artist: Kavrin",
                             "ICC Profile: <present>, 3144 bytes", "Extra Samples: 1<unassoc-alpha>"}) {
        EXPECT_NE(info.text.find(line), std::string::npos) << line << "\n" << info.text;
    }
    EXPECT_EQ(info.text.find("Warning"), std::string::npos) << info.text;

    const Image plain = image_of(F::R8G8B8A8Unorm, 4, 4, 1, {noise(64, 1)});
    // The plain image overwrites the same path, and its listing must not mention an ICC profile at
    // all.
    ASSERT_TRUE(save_image_file(plain, T::Tiff, file));
    EXPECT_EQ(run("tiffinfo " + file.string() + " 2>&1").text.find("ICC Profile"), std::string::npos);
}

}  // namespace
}  // namespace quarn
