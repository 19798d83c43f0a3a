// Image: the in-memory form of every picture we handle: images read from the game, solid colours
// made for the preview, images being converted between pixel formats and images handed to the
// writers. An image holds one or more frames (a cube map has six); each frame holds every mip
// level back to back, largest first. Every operation changes the image in place and reports a
// TextureError; a caller discards an image whose operation failed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quarn-texture/image_file_type.hpp"
#include "quarn-texture/image_format.hpp"
#include "quarn-texture/texture_error.hpp"

namespace quarn {

class OutputFile;

// What a conversion asks of the GPU besides the change of format. The CPU routes ignore it.
struct ImageConvertOptions {
    enum Kind : std::uint32_t {
        None = 0,
        ReconstructZ = 1,  // rebuild Z of a two-channel normal map
        ReconstructZInvertY = 2,
        ReconstructZIfBc5 = 3,  // rebuild Z only when the source is BC5 (unsigned)
        ReconstructZIfBc5InvertY = 4,
        ScaleBias = 5,  // colour times scale plus bias, alpha unchanged
    };
    Kind kind = None;
    float scale = 1.0f;  // read only for ScaleBias
    float bias = 0.0f;   // read only for ScaleBias
};

// A change of the pixels themselves, applied in place by Image::transform_pixels.
struct PixelTransform {
    enum Kind : std::uint32_t {
        ReconstructZ = 0,  // CPU Z rebuild of an 8-bit RGBA normal map
        ReconstructZInvertY = 1,
        ScaleBias = 2,  // colour channels times scale plus bias; alpha unchanged
    };
    Kind kind = ReconstructZ;
    float scale = 1.0f;  // read only for ScaleBias
    float bias = 0.0f;   // read only for ScaleBias
};

struct Image {
    std::vector<std::vector<std::uint8_t>> frames;
    ImageFormat format = ImageFormat::Unknown;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_count = 0;

    // An image with no frames. Fails for format 0, for a zero width or height, and for a mip chain
    // of 4 GiB or more (InvalidDimensions): nothing that large comes from the game.
    static TextureResult<Image> create(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t mip_count);

    // A 4 x 4 image of one colour (format 29 when srgb, else 28); channels clamp to 0..1.
    static TextureResult<Image> solid_color(float r, float g, float b, float a, bool srgb);

    // Bytes of one frame: the whole mip chain of this image's format and size.
    std::uint64_t frame_size() const;

    // Appends one zero-filled frame holding the whole mip chain and returns it for filling. A chain
    // of 4 GiB or more is refused (InvalidDimensions); a failed allocation appends nothing.
    TextureResult<std::span<std::uint8_t>> create_frame();

    // Relabels the pixels with a format whose mip chain has the same size (28 <-> 29, 28 <-> 87);
    // the bytes are not touched. Any mip chain size is accepted when mip_count is 0.
    TextureResult<void> set_format(ImageFormat new_format);

    // Brings the image into `target`, cheapest route first: nothing, CPU widening, CPU byte
    // reordering, else each frame's top level on the GPU (mip count becomes 1). Block-compressed
    // targets and integer sources are refused. Only the GPU route honours the options.
    TextureResult<void> convert(ImageFormat target, ImageConvertOptions options = {});

    // Widens the formats the GPU cannot sample: 5..8 to 1..4, 1024 to 28, 1025 to 87 (every mip
    // level kept) and 66 to 61 (top level only). Any other format: ConversionFailed.
    TextureResult<void> unpack();

    // Rebuilds every frame in new_format by copying each whole source pixel of pixel_size bytes
    // followed by `fill`. The mip count and size stay.
    TextureResult<void> unpack_with_fill(ImageFormat new_format, std::uint32_t pixel_size,
                                         std::span<const std::uint8_t> fill);

    // Reorders the bytes of every whole pixel of every frame in place for a pair that
    // can_swizzle accepts (else FormatMismatch carrying target). The format is left as it was.
    TextureResult<void> swizzle(ImageFormat target);

    // Z rebuild or scale and bias, in place. Z rebuild needs format 28; scale and bias brings the
    // image to 8-bit RGBA first (29 at the end for an sRGB source).
    TextureResult<void> transform_pixels(PixelTransform transform);

    // Rebuilds the blue channel of a format-28 normal map from red and green, alpha 255.
    TextureResult<void> reconstruct_normal_z(bool invert_y);

    // Writes the image as one file of `type` into `file`, a new file. Converts nothing: the caller
    // brings the image into a format the type accepts. DDS takes every frame and mip level; PNG,
    // TIFF and TGA take the top level of the first six frames, stacked top to bottom. Never
    // flushes or commits; on failure the caller discards the file (save_image_file does it all).
    TextureResult<void> save(OutputFile& file, ImageFileType type) const;

    // The TIFF writer of save: one page, Deflate, every stacked frame.
    TextureResult<void> save_tiff(OutputFile& file) const;
};

// True for the pairs whose conversion is a per-pixel byte permutation (RGBA <-> BGRA,
// RGB <-> BGR, RGBA or BGRA <-> ARGB).
bool can_swizzle(ImageFormat source, ImageFormat target);

}  // namespace quarn
