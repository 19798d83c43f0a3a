/*
 * Loads one level of an image resource into a quarn::Image. load_image reads the bounded entry,
 * its header and the listed mip entries. It then takes the pixels either from the stream database
 * (the first listed entry whose key is mounted) or from inside the entry, just past its whole mip
 * table. For block-compressed formats, sides are rounded up to 4-pixel blocks. The pixel bytes are
 * read before the frame is created, and a scale or bias other than 1 and 0 is applied last.
 */
#include "src/readers/image_asset.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/image_header.hpp"

namespace ombrel {

namespace {

constexpr std::uint32_t CUBE_MAP_KIND = 2;
constexpr std::uint64_t CUBE_FACES = 6;
constexpr std::uint64_t BLOCK_SIDE = 4;

// Where the chosen level's pixels come from.
struct PixelSource {
    quarn::ByteCursor cursor;  // positioned at the first pixel byte
    ImageMipEntry entry;
};

// Entries are tried in listed order. front() always exists, because load_image reads at least one
// entry.
ReadResult<PixelSource> streamed_source(const std::vector<ImageMipEntry>& entries, const StreamDbIndex& stream_index) {
    auto chosen = std::ranges::find_if(
        entries, [&](const ImageMipEntry& entry) { return stream_index.contains(entry.stream_key); });
    // With no key mounted, entry 0's read reports the missing data.
    const ImageMipEntry& entry = chosen != entries.end() ? *chosen : entries.front();
    // The stored size is checked against the image bound before any stream data is read.
    if (auto fits = IMAGE_ENTRY.admit(entry.stream_size); !fits) return std::unexpected(fits.error());
    auto level = stream_index.read(entry.stream_key, entry.stream_size);
    if (!level) return std::unexpected(level.error());
    return PixelSource{std::move(*level), entry};
}

ReadResult<PixelSource> inline_source(quarn::ByteCursor cursor, const ImageResourceHeader& header,
                                      const std::vector<ImageMipEntry>& entries) {
    // The pixels follow every mip entry of the resource, not only the listed ones.
    const std::int64_t faces = header.kind == CUBE_MAP_KIND ? CUBE_FACES : 1;
    // Example: a cube map with 10 mips has 60 entries; with 1 listed, the other 59 are skipped at
    // sizeof(ImageMipEntry) each.
    const std::int64_t unread = faces * header.mip_count - static_cast<std::int64_t>(entries.size());
    // More entries listed than the resource has: the pixels would start inside the entries.
    if (unread < 0) return std::unexpected(quarn::IoError::unexpected_eof());
    if (auto moved = quarn::skip(cursor, unread * static_cast<std::int64_t>(sizeof(ImageMipEntry))); !moved) {
        return std::unexpected(moved.error());
    }
    // The pixels read are always those of entry 0, and a nonzero inline_marker on it is refused as
    // StreamMissing.
    if (entries.front().inline_marker != 0) return std::unexpected(ReadError::StreamMissing{});
    return PixelSource{std::move(cursor), entries.front()};
}

std::uint64_t round_to_blocks(std::uint32_t side, bool block_compressed) {
    if (!block_compressed) return side;
    // Computed in 64 bits so a side near 2^32 cannot wrap. Example: 5 gives (5 + 3) / 4 * 4 = 8,
    // while 0 stays 0 and is refused below.
    return (std::uint64_t{side} + BLOCK_SIDE - 1) / BLOCK_SIDE * BLOCK_SIDE;
}

// Clamps for the error report; comparing a value with its clamp detects sides above 32 bits, such
// as 0xFFFFFFFF rounded up to 2^32.
std::uint32_t saturate_u32(std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::expected<quarn::Image, ImageReadError> load_image(const ImageRecord& image, const StreamDbIndex& stream_index) {
    auto data = image.location.read_data(IMAGE_ENTRY);
    if (!data) return std::unexpected(data.error());
    auto header = read_image_header(*data);
    if (!header) return std::unexpected(header.error());
    if (header->kind > CUBE_MAP_KIND) return std::unexpected(ReadError::Unsupported{});

    // At least one entry is read even when none are listed, so both sources can use front(). A
    // listed count of 0 always takes the inline path.
    auto entries = data->read_array<ImageMipEntry>(std::max<std::uint32_t>(header->listed_entries, 1));
    if (!entries) return std::unexpected(ReadError(entries.error()));

    const bool streamed = header->listed_entries != 0 && header->streamed;
    auto source =
        streamed ? streamed_source(*entries, stream_index) : inline_source(std::move(*data), *header, *entries);
    if (!source) return std::unexpected(source.error());

    const quarn::ImageFormat format = map_image_format(header->format_code);
    const bool blocks = quarn::is_block_compressed(format);
    // Sizes come from the chosen entry, not from the header.
    const std::uint64_t width = round_to_blocks(source->entry.width, blocks);
    const std::uint64_t height = round_to_blocks(source->entry.height, blocks);
    if (format == quarn::ImageFormat::Unknown) {
        return std::unexpected(quarn::TextureError(quarn::TextureError::FormatMismatch{format}));
    }
    // Zero or over-32-bit sides are refused with InvalidDimensions.
    if (width == 0 || height == 0 || width != saturate_u32(width) || height != saturate_u32(height)) {
        return std::unexpected(
            quarn::TextureError(quarn::TextureError::InvalidDimensions{saturate_u32(width), saturate_u32(height)}));
    }

    auto result =
        quarn::Image::create(format, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1);
    if (!result) return std::unexpected(result.error());
    // The level's size comes from game data: the pixels must be there before the frame is made.
    auto pixels = source->cursor.read_view(quarn::surface_size(format, result->width, result->height));
    if (!pixels) return std::unexpected(ReadError(pixels.error()));
    auto frame = result->create_frame();
    if (!frame) return std::unexpected(frame.error());
    // Exactly surface_size bytes are copied, which is the length the read above guaranteed.
    std::ranges::copy(*pixels, frame->begin());

    // NaN in either counts as a change.
    if (header->bias != 0.0f || header->scale != 1.0f) {
        // Applied in place to the image after the pixels are copied.
        auto transformed = result->transform_pixels({quarn::PixelTransform::ScaleBias, header->scale, header->bias});
        if (!transformed) return std::unexpected(transformed.error());
    }
    return std::move(*result);
}

}  // namespace ombrel
