// The image reader: turns one catalogued "image" resource into an Image holding a single 2-D
// surface, for the preview and the image export. The pixels follow the mip entries inline, or one
// mip level lives in the stream database; the reader takes the first listed level it can reach.
//
// Left out: the other faces of a cube map, the other mip levels, arrays and volumes. The result
// has one frame and one mip level.
#pragma once

#include <expected>
#include <variant>

#include "quarn-texture/image.hpp"
#include "quarn-texture/texture_error.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

// Why an image cannot be read: reading its entry or stream data failed (ReadError), or what they
// hold cannot make an image (TextureError).
using ImageReadError = std::variant<ReadError, quarn::TextureError>;

// Reads the image's entry anew (nothing is cached) and builds its surface:
// - streamed (listed entries not 0 and the streamed flag set): the first listed entry whose stream
//   key is mounted, else entry 0, read from the stream database with the entry's byte size;
// - inline: entry 0, its pixels right behind all mip entries of the resource (six per level for a
//   cube map).
// Width and height are rounded up to whole 4 x 4 blocks for block-compressed formats. A header
// scale other than 1 or bias other than 0 is applied with PixelTransform::ScaleBias, which leaves
// the image in 8-bit RGBA.
// Errors: ReadError for the data: those of the entry read, the header read and
// StreamDbIndex::read unchanged; StreamMissing for an inline image whose first entry is marked as
// streamed; Unsupported for an image kind other than plain or cube map; Io "failed to fill whole
// buffer" for mip entries or pixels cut short. TextureError for the image: FormatMismatch
// (format 0, also for unknown format codes), InvalidDimensions (a zero or oversized side) or the
// error of the scale and bias.
std::expected<quarn::Image, ImageReadError> load_image(const ImageRecord& image, const StreamDbIndex& stream_index);

}  // namespace ombrel
