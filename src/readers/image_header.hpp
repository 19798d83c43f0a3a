// The front of an "image" resource: a 4-byte prefix whose last byte is the layout version, a fixed
// header (60 bytes for versions 29 and 30, 64 for version 31, which has one more reserved word),
// then 44-byte mip entries that say where each level's pixels live. The catalogue probe reads the
// header and the first entry; the image reader reads the header and all listed entries.
// Reserved words and flag bytes whose meaning is unknown are required but not kept.
#pragma once

#include <cstdint>

#include "quarn-texture/image.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

struct ImageResourceHeader {
    std::uint32_t kind = 0;   // 0 and 1: plain image; 2: cube map, six entries per mip level
    std::uint32_t usage = 0;  // ImageUsage: what the game uses the texture for
    std::uint32_t mip_count = 0;
    float bias = 0.0f;                 // added to every channel after scaling; 0 means none
    float scale = 1.0f;                // multiplies every channel; 1 means none
    std::uint32_t format_code = 0;     // the game's own pixel-format code, see map_image_format
    bool streamed = false;             // pixels in the stream database rather than inline
    std::uint32_t listed_entries = 0;  // mip entries the readers take in (at least one is read)
};

#pragma pack(push, 1)
// One mip entry as stored; read whole with ByteCursor::read_array.
struct ImageMipEntry {
    std::uint8_t reserved0[8];
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t reserved1;
    std::uint32_t stream_size;  // byte size of the level in the stream database (its raw size)
    std::uint64_t stream_key;
    std::uint32_t inline_marker;  // 0: the pixels follow inline; otherwise they are streamed
    std::uint8_t reserved2[8];
};
#pragma pack(pop)
static_assert(sizeof(ImageMipEntry) == 44);

// Reads the prefix and the header from the cursor's position. On success the cursor stands at the
// first mip entry. Errors: Io "failed to fill whole buffer" when the prefix or the header of its
// version is cut short (the cursor then stands at the end); Unsupported for a version other than
// 29, 30 and 31 (the cursor then stands behind the prefix).
ReadResult<ImageResourceHeader> read_image_header(quarn::ByteCursor& cursor);

// The game's pixel-format code as an ImageFormat. Codes the game does not use give Unknown, which
// the image reader refuses.
quarn::ImageFormat map_image_format(std::uint32_t game_code);

}  // namespace ombrel
