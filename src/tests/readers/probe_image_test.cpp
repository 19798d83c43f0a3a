/*
 * Tests read_image_header, map_image_format and probe_image. The header reader works on a
 * ByteCursor: it reads a 4-byte prefix carrying the version, refuses versions outside 29 to 31,
 * and reads version-dependent fields up to the first mip entry. map_image_format turns the game's
 * format code into an ImageFormat. probe_image reads the header plus one mip entry from an archive
 * entry and takes usage and the first entry's size. Payloads are built by image_payload from
 * ImagePayload fields.
 */
#include <gtest/gtest.h>

#include "src/readers/image_header.hpp"
#include "src/readers/image_probe.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

namespace ombrel {
namespace {

using fixtures::image_payload;
using fixtures::ImagePayload;
using quarn::ByteCursor;
using quarn::ImageFormat;
using quarn::IoError;

// Every truncation in this file is expected to fail with this error.
const ReadError SHORT = IoError::unexpected_eof();

// Each field gets a different value, so a field read from the wrong offset shows up as a mismatch;
// only the version varies between callers.
ImagePayload distinct_fields(std::uint8_t version) {
    return ImagePayload{
        .version = version,
        .kind = 2,
        .usage = 0x1234,
        .mip_count = 7,
        .bias = 0.25f,
        .scale = 2.5f,
        .format_code = 23,
        .streamed = true,
        .listed_entries = 5,
        .mips = {{640, 480}},
    };
}

TEST(ProbeImageHeader, ReadsEveryVersionAlikeAndStopsAtTheFirstMipEntry) {
    struct Case {
        std::uint8_t version;
        std::uint64_t mip_entries_at;
    };
    // Versions 29 and 30 end the header at byte 64, while version 31's header runs four bytes
    // longer, to 68.
    for (const Case c : {Case{29, 64}, Case{30, 64}, Case{31, 68}}) {
        SCOPED_TRACE(int(c.version));
        ByteCursor cursor(image_payload(distinct_fields(c.version)));
        auto header = read_image_header(cursor);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->kind, 2u);
        EXPECT_EQ(header->usage, 0x1234u);
        EXPECT_EQ(header->mip_count, 7u);
        EXPECT_EQ(header->bias, 0.25f);
        EXPECT_EQ(header->scale, 2.5f);
        EXPECT_EQ(header->format_code, 23u);
        EXPECT_TRUE(header->streamed);
        EXPECT_EQ(header->listed_entries, 5u);
        EXPECT_EQ(cursor.position(), c.mip_entries_at);
    }
}

TEST(ProbeImageHeader, RefusesShortDataAndOtherVersions) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        ReadError error;
        std::uint64_t position_after;  // where the cursor is left
    };
    auto cut = [](std::uint8_t version, std::size_t size) {
        auto data = image_payload(distinct_fields(version));
        data.resize(size);
        return data;
    };
    // Each cut is the header length minus one (64 or 68). On a short read the cursor is left at
    // the data's end. An unsupported version stops the cursor just past the 4-byte prefix, before
    // any later field is read.
    const Case cases[] = {
        {"no prefix", {0, 0, 31}, SHORT, 3},
        {"version 29 one byte short", cut(29, 63), SHORT, 63},
        {"version 30 one byte short", cut(30, 63), SHORT, 63},
        {"version 31 one byte short", cut(31, 67), SHORT, 67},
        {"version 28", image_payload(distinct_fields(28)), ReadError::Unsupported{}, 4},
        {"version 32", image_payload(distinct_fields(32)), ReadError::Unsupported{}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor(c.data);
        auto header = read_image_header(cursor);
        ASSERT_FALSE(header.has_value());
        EXPECT_EQ(header.error(), c.error);
        EXPECT_EQ(cursor.position(), c.position_after);
    }
}

// Some formats have more than one code: 5 and 19 both give R8Unorm, and 10 and 54 both give
// Bc1Unorm. Code 0 and any code outside the table give Unknown.
TEST(ProbeImageHeader, MapsEveryGameFormatCode) {
    const std::pair<std::uint32_t, ImageFormat> table[] = {
        {0, ImageFormat::Unknown},
        {3, ImageFormat::R8G8B8A8Unorm},
        {5, ImageFormat::R8Unorm},
        {7, ImageFormat::R8G8Unorm},
        {10, ImageFormat::Bc1Unorm},
        {11, ImageFormat::Bc3Unorm},
        {16, ImageFormat::R16Unorm},
        {19, ImageFormat::R8Unorm},
        {21, ImageFormat::R16Float},
        {22, ImageFormat::Bc6hUf16},
        {23, ImageFormat::Bc7Unorm},
        {24, ImageFormat::Bc4Unorm},
        {25, ImageFormat::Bc5Unorm},
        {26, ImageFormat::R16G16Float},
        {33, ImageFormat::Bc1UnormSrgb},
        {34, ImageFormat::Bc3UnormSrgb},
        {35, ImageFormat::Bc7UnormSrgb},
        {54, ImageFormat::Bc1Unorm},
        // Codes the game does not use.
        {1, ImageFormat::Unknown},
        {28, ImageFormat::Unknown},
        {0xFFFFFFFF, ImageFormat::Unknown},
    };
    for (const auto& [code, format] : table) {
        EXPECT_EQ(map_image_format(code), format) << "game code " << code;
    }
}

TEST(ProbeImage, TakesUsageAndTheFirstMipEntrysSize) {
    struct Case {
        const char* what;
        ImagePayload image;
    };
    // The cube has seven mip entries and the streamed image has two, but each case's first entry
    // is 512×256. Width and height come from that first entry alone.
    ImagePayload cube = distinct_fields(31);
    cube.kind = 2;
    cube.mips = {{512, 256}, {512, 256}, {512, 256}, {512, 256}, {512, 256}, {512, 256}, {256, 128}};
    ImagePayload streamed = distinct_fields(30);  // no stream database is mounted
    streamed.mips = {{512, 256}, {256, 128}};
    ImagePayload inline_v29 = distinct_fields(29);
    // Version 29 with streaming off and no listed entries must still reach Loaded.
    inline_v29.streamed = false;
    inline_v29.listed_entries = 0;
    inline_v29.mips = {{512, 256}};
    const Case cases[] = {{"cube map", cube}, {"streamed", streamed}, {"version 29, no listed entries", inline_v29}};

    fixtures::GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = probe_image(fixtures::probe_entry(folder, "image", image_payload(c.image)));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->status.load(), AssetStatus::Loaded);
        EXPECT_EQ(record->usage, 0x1234u);
        EXPECT_EQ(record->width, 512u);
        EXPECT_EQ(record->height, 256u);
        // The record's location name starts with the type passed to probe_entry, followed by a
        // slash.
        EXPECT_TRUE(record->location.name.view().starts_with("image/"));
    }
}

TEST(ProbeImage, NeedsOneWholeMipEntry) {
    fixtures::GameFolder folder;
    ImagePayload image = distinct_fields(29);
    image.mips.clear();
    auto header_only = image_payload(image);
    // A version 29 header with no mips is exactly 64 bytes. The probe needs a whole mip entry
    // behind it, so the header alone is a short read.
    ASSERT_EQ(header_only.size(), 64u);
    auto record = probe_image(fixtures::probe_entry(folder, "image", header_only));
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error(), SHORT);

    image.mips = {{8, 8}};
    auto cut_entry = image_payload(image);
    // Removing one byte from the single mip entry is also a short read.
    cut_entry.pop_back();
    record = probe_image(fixtures::probe_entry(folder, "image", cut_entry));
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error(), SHORT);

    // The header's Unsupported error for version 32 passes through probe_image unchanged.
    record = probe_image(fixtures::probe_entry(folder, "image", image_payload(distinct_fields(32))));
    ASSERT_FALSE(record.has_value());
    EXPECT_EQ(record.error(), ReadError{ReadError::Unsupported{}});
}

}  // namespace
}  // namespace ombrel
