/*
 * Checks that load_image turns an image resource into one decoded surface (format, size, a single
 * frame of pixel bytes) or into a typed error. Each test builds an ImageResource with the
 * fixtures, stores it in a GameFolder through image_record, and passes a stream index: an empty
 * StreamDbIndex when the pixels sit in the resource, or a snapshot of a mounted StreamDbCache when
 * a level is streamed. Most tests are tables of cases run in a loop under SCOPED_TRACE, so a
 * failing expectation names its case. A streamed read needs a decoder installed for the test's
 * scope and the database mounted before the snapshot is taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/archive/oodle_decompress.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/image_asset.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/image_resources.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

namespace ombrel {
namespace {

using fixtures::counting_bytes;
using fixtures::GameFolder;
using fixtures::ImageMipEntryFields;
using fixtures::ImagePayload;
using fixtures::ImageResource;
using quarn::ImageFormat;
using quarn::TextureError;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t RGBA = 3;  // game format codes
constexpr std::uint32_t BC1 = 10;

// Stores the fixture's encoded resource as an "image" entry in the folder and wraps the entry's
// location in the record load_image takes; other ImageRecord fields keep their defaults.
ImageRecord image_record(const GameFolder& folder, const ImageResource& image) {
    return ImageRecord{.location = fixtures::probe_entry(folder, "image", fixtures::image_resource(image))};
}

// Copies count bytes starting at from, so an expected frame can be cut out of the same buffer a
// case hands to the resource.
Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
    return {bytes.begin() + from, bytes.begin() + from + count};
}

// Every case gives mip_count 1 and one frame, whatever the header lists, so only the first level's
// pixels are expected.
TEST(ImageAsset, InlinePixelsBecomeOneSurface) {
    const Bytes pixels = counting_bytes(400, 1);
    struct Case {
        const char* what;
        ImageResource image;
        ImageFormat format;
        std::uint32_t width, height;
        Bytes frame;
    };
    // Worked sizes: BC1 at 6 by 10 rounds up to 8 by 12, which is 2 by 3 blocks of 8 bytes, or 48
    // bytes, and the other 352 of the 400 are left unread. RGBA at 6 by 10 takes 6 * 10 * 4 = 240
    // bytes. With no entries given, the version 30 case reads a 4 by 4 level, 64 bytes.
    const Case cases[] = {
        {"block format rounds up to whole blocks, extra bytes ignored",
         {.header = {.format_code = BC1}, .entries = {{.width = 6, .height = 10}}, .pixels = pixels},
         ImageFormat::Bc1Unorm,
         8,
         12,
         slice(pixels, 0, 2 * 3 * 8)},
        {"other formats keep their size",
         {.header = {.format_code = RGBA}, .entries = {{.width = 6, .height = 10}}, .pixels = pixels},
         ImageFormat::R8G8B8A8Unorm,
         6,
         10,
         slice(pixels, 0, 6 * 10 * 4)},
        {"version 30 has the shorter header",
         {.header = {.version = 30, .format_code = RGBA}, .pixels = pixels},
         ImageFormat::R8G8B8A8Unorm,
         4,
         4,
         slice(pixels, 0, 64)},
        {"pixels follow the unlisted entries of every level",
         {.header = {.mip_count = 3, .format_code = RGBA, .listed_entries = 2},
          .entries = {{.width = 2, .height = 2}, {.width = 1, .height = 1}},
          .pixels = pixels},
         ImageFormat::R8G8B8A8Unorm,
         2,
         2,
         slice(pixels, 44, 16)},
        {"a cube map has six entries a level",
         {.header = {.kind = 2, .mip_count = 3, .format_code = RGBA, .listed_entries = 2},
          .entries = {{.width = 1, .height = 2}, {.width = 1, .height = 2}},
          .pixels = counting_bytes(16 * 44 + 8, 3)},
         ImageFormat::R8G8B8A8Unorm,
         1,
         2,
         slice(counting_bytes(16 * 44 + 8, 3), 16 * 44, 8)},
        {"no listed entries: the streamed flag is ignored",
         {.header = {.format_code = RGBA, .streamed = true, .listed_entries = 0},
          .entries = {{.width = 1, .height = 1, .stream_key = 77}},
          .pixels = pixels},
         ImageFormat::R8G8B8A8Unorm,
         1,
         1,
         slice(pixels, 0, 4)},
    };
    // One folder serves every case; each case's resource is written to it again before it is read.
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty index: none of these cases may need a streamed block, including the one with a
        // stream key, because listed_entries 0 makes the key go unused.
        auto image = load_image(image_record(folder, c.image), StreamDbIndex{});
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->mip_count, 1u);
        ASSERT_EQ(image->frames.size(), 1u);
        // The offsets of the last cases follow from unlisted entries of 44 bytes each. Three
        // levels with two listed leave one, so pixels start at 44. A cube map has 6 * 3 = 18
        // entries, and two listed leave 16, so pixels start at 16 * 44 = 704 and the 1 by 2 level
        // takes the next 8 bytes.
        EXPECT_EQ(image->frames[0], c.frame);
    }
}

// The first listed level's key 0xA1 is not in the mounted file, so the reader moves on to the
// second level, 0xB2, and returns that 2 by 3 level as the image.
TEST(ImageAsset, StreamedLevelIsTheFirstListedOneThatIsMounted) {
    // Stays installed until the end of the test, so the compressed block written below can be
    // decoded during load_image.
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    const Bytes level = counting_bytes(2 * 3 * 4, 9);
    GameFolder folder;
    // Stored compressed: the entry's byte size is the raw size the block decodes to.
    folder.write("textures.streamdb", fixtures::StreamDbBuilder{}.add(0xB2, fixtures::stand_in_compress(level)));
    // mount must succeed before snapshot is called, or the snapshot would hold no block for key
    // 0xB2.
    StreamDbCache index;
    ASSERT_TRUE(index.mount(folder.path()));

    // The stream sizes agree with each level's RGBA size: 4 * 6 * 4 = 96 and 2 * 3 * 4 = 24.
    const ImageResource resource{
        .header = {.mip_count = 2, .format_code = RGBA, .streamed = true, .listed_entries = 2},
        .entries = {{.width = 4, .height = 6, .stream_size = 96, .stream_key = 0xA1, .inline_marker = 1},
                    {.width = 2, .height = 3, .stream_size = 24, .stream_key = 0xB2, .inline_marker = 1}},
    };
    auto image = load_image(image_record(folder, resource), *index.snapshot());
    ASSERT_TRUE(image.has_value());
    // The size reported is the streamed level's, not the first entry's 4 by 6.
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(image->frames.at(0), level);
}

// Both kinds of failure are compared as whole ReadError values: a missing stream block, or an I/O
// end-of-data error when the bytes run out.
TEST(ImageAsset, PixelsThatAreNotThereAreReported) {
    const ReadError short_data = quarn::IoError::unexpected_eof();
    const ReadError missing = ReadError::StreamMissing{};
    struct Case {
        const char* what;
        ImageResource image;
        ImageReadError error;
    };
    // Worked number for the last case: 30000 * 30000 * 4 = 3,600,000,000 bytes against 64 present.
    // An inline first entry with inline_marker 1 is refused just like a streamed block no file
    // holds, even though 64 pixel bytes follow it.
    const Case cases[] = {
        {"streamed block that no mounted file holds",
         {.header = {.streamed = true, .listed_entries = 1},
          .entries = {{.stream_size = 64, .stream_key = 5, .inline_marker = 1}}},
         missing},
        {"inline image whose first entry is marked as streamed",
         {.entries = {{.inline_marker = 1}}, .pixels = counting_bytes(64)},
         missing},
        {"pixels cut short", {.pixels = counting_bytes(63)}, short_data},
        {"fewer mip entries than listed", {.header = {.listed_entries = 3}, .pixels = counting_bytes(60)}, short_data},
        {"more entries listed than the levels have",
         {.header = {.mip_count = 1, .format_code = RGBA, .listed_entries = 2},
          .entries = {{.width = 1, .height = 1}, {.width = 1, .height = 1}},
          .pixels = counting_bytes(64)},
         short_data},
        // Nearly 4 GiB claimed by a tiny resource: refused before anything that large is made.
        {"a huge level without its pixels",
         {.entries = {{.width = 30000, .height = 30000}}, .pixels = counting_bytes(64)},
         short_data},
    };
    // Each case is read against an empty index, so a streamed level can only end in StreamMissing.
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = load_image(image_record(folder, c.image), StreamDbIndex{});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), c.error);
    }
}

// Errors come in two families: TextureError for formats and sizes the texture layer rejects, and
// ReadError::Unsupported for layouts this reader does not take.
TEST(ImageAsset, RefusesWhatCannotBeAnImage) {
    // With BC1, a width of max has to round up to a multiple of 4, and that sum does not fit in 32
    // bits, so the dimensions are reported as given.
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* what;
        ImageResource image;
        ImageReadError error;
    };
    // The last case's size is one byte over IMAGE_ENTRY.max_data_size, and its error carries that
    // bound's own refusal text, not an empty Unsupported.
    const Case cases[] = {
        {"format code 0",
         {.header = {.format_code = 0}, .pixels = counting_bytes(64)},
         TextureError(TextureError::FormatMismatch{ImageFormat::Unknown})},
        {"a format code the game does not use",
         {.header = {.format_code = 99}, .pixels = counting_bytes(64)},
         TextureError(TextureError::FormatMismatch{ImageFormat::Unknown})},
        {"zero width",
         {.entries = {{.width = 0, .height = 4}}, .pixels = counting_bytes(64)},
         TextureError(TextureError::InvalidDimensions{0, 4})},
        {"a side that rounds past 32 bits",
         {.header = {.format_code = BC1}, .entries = {{.width = max, .height = 4}}},
         TextureError(TextureError::InvalidDimensions{max, 4})},
        {"an image kind other than plain or cube map",
         {.header = {.kind = 3}, .pixels = counting_bytes(64)},
         ReadError::Unsupported{}},
        {"an unknown layout version",
         {.header = {.version = 32}, .pixels = counting_bytes(64)},
         ReadError::Unsupported{}},
        // Refused before the stream database is asked for it.
        {"a streamed level claimed past an image's bound",
         {.header = {.streamed = true, .listed_entries = 1},
          .entries =
              {{.stream_size = std::uint32_t(IMAGE_ENTRY.max_data_size + 1), .stream_key = 5, .inline_marker = 1}}},
         ReadError::Unsupported{IMAGE_ENTRY.refusal}},
    };
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto image = load_image(image_record(folder, c.image), StreamDbIndex{});
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error(), c.error);
    }
}

// Only uncompressed RGBA is covered here; the header's scale is left at its default and only the
// bias is set.
TEST(ImageAsset, HeaderScaleAndBiasChangeColourNotAlpha) {
    // Pixel (0, 64, 255, 7) times 1 plus 0.5.
    const ImageResource image{.header = {.bias = 0.5f, .format_code = RGBA},
                              .entries = {{.width = 1, .height = 1}},
                              .pixels = {0, 64, 255, 7}};
    GameFolder folder;
    auto loaded = load_image(image_record(folder, image), StreamDbIndex{});
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->format, ImageFormat::R8G8B8A8Unorm);
    const Bytes& pixel = loaded->frames.at(0);
    ASSERT_EQ(pixel.size(), 4u);
    // Worked values: 0/255 + 0.5 = 0.5, about 128; 64/255 + 0.5 is about 0.751, about 192; the
    // tolerance of 1 allows for rounding.
    EXPECT_NEAR(pixel[0], 128, 1);
    EXPECT_NEAR(pixel[1], 192, 1);
    // 255/255 + 0.5 = 1.5 is clamped to the top of the range.
    EXPECT_EQ(pixel[2], 255);
    // Alpha keeps its stored 7 even though the bias was applied to the colour bytes.
    EXPECT_EQ(pixel[3], 7);
}

// Block formats are decoded, scaled and biased on the GPU; an sRGB image is scaled in linear light
// and stays sRGB.
TEST(ImageAsset, BlockImagesScaleAndBiasThroughTheGpu) {
    // One BC1 block of black: both endpoints 0, every index 0.
    const Bytes black_block = {0, 0, 0, 0, 0, 0, 0, 0};
    // The result is always expanded to four bytes a pixel, so a 4 by 4 block gives 64 bytes.
    struct Case {
        std::uint32_t format_code;
        ImageFormat format;
        std::uint8_t grey;  // 0.5 in the result's encoding
    };
    GameFolder folder;
    // Format code 33 loads as sRGB. Linear 0.5 encoded as sRGB is about 0.735, which is 188 out of
    // 255; the BC1 result is plain unorm, so 0.5 is 128.
    for (const Case c : {Case{BC1, ImageFormat::R8G8B8A8Unorm, 128}, Case{33, ImageFormat::R8G8B8A8UnormSrgb, 188}}) {
        SCOPED_TRACE(c.format_code);
        const ImageResource image{.header = {.bias = 0.5f, .format_code = c.format_code}, .pixels = black_block};
        auto loaded = load_image(image_record(folder, image), StreamDbIndex{});
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->format, c.format);
        EXPECT_EQ(loaded->width, 4u);
        EXPECT_EQ(loaded->height, 4u);
        EXPECT_EQ(loaded->mip_count, 1u);
        const Bytes& pixels = loaded->frames.at(0);
        ASSERT_EQ(pixels.size(), 64u);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // Every fourth byte is alpha, which stays fully opaque for a black BC1 block and is
            // not biased.
            if (i % 4 == 3) {
                EXPECT_EQ(pixels[i], 255) << "byte " << i;
            } else {
                EXPECT_NEAR(pixels[i], c.grey, 1) << "byte " << i;
            }
        }
    }
}

}  // namespace
}  // namespace ombrel
