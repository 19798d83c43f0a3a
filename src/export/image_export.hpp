// Writing one image as a file of the image type the settings choose (image_file_type). Before the
// write the pixels are brought into a format that file type holds, and a normal map is rebuilt
// on the way as image_normal_map_processing says. Images exported on their own land under the
// output root's "images" by their name; a material's texture images go into the folder the
// material step gives.
//
// Files appear whole or not at all: a failed conversion or write leaves no file behind, and two
// exports of one path at once leave one complete file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "quarn-app/core/settings.hpp"
#include "quarn-texture/image.hpp"
#include "quarn-texture/image_file_type.hpp"
#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The extension of an image file type, without a dot: "dds", "png", "tiff", "tga", "pvr".
std::string_view image_file_extension(quarn::ImageFileType type);

// How an image is treated as a normal map, from its usage code.
enum class NormalMapHint : std::uint8_t {
    None = 0,        // not a normal map
    Bc5Only = 1,     // a normal map whose Z is rebuilt only when stored as two-channel BC5
    TwoChannel = 2,  // a two-channel normal map: Z is always rebuilt
};

// Usage 0 gives Bc5Only, usages 3 and 11 TwoChannel, any other None.
NormalMapHint normal_map_hint(std::uint32_t usage);

// What the conversion does to a normal map: nothing for None or with processing None; otherwise
// a Z rebuild (only from BC5 for Bc5Only), with Y flipped for DirectX.
quarn::ImageConvertOptions::Kind normal_map_conversion(NormalMapHint hint, quarn::ImageNormalMapProcessing processing);

// The format an image of format `source` is written in as `type`: the nearest format the file
// type stores without losing channels or depth (DDS keeps all but the byte-order formats 1025 and
// 1026; PVR keeps everything, and is refused when written).
quarn::ImageFormat image_export_format(quarn::ImageFormat source, quarn::ImageFileType type);

// Writes `image` as folder / its file name with the file type's extension in place of its own.
// Without a folder it is output root / "images" / the parent folders of the image's display name.
// The folder is created with its parents. The image is converted in place first (GPU conversion
// where the CPU has no route, which keeps only the top mip level).
// Errors: InvalidName when the display name has no file name (nothing is created); Io when the
// folder cannot be created; Texture with the conversion's or the writer's error (Pvr is refused as
// UnsupportedFileType), and no file is left at the path.
ExportResult export_image(const ExportContext& context, const ImageRecord& record, quarn::Image image,
                          const std::optional<std::filesystem::path>& folder, NormalMapHint hint);

// Reads the image asset and writes it with export_image, the normal-map hint from its usage.
// Errors: the reader's error (nothing is created) as Read, or as Texture when the data cannot make
// an image; those of export_image.
ExportResult export_image_asset(const ExportContext& context, const ReadContext& read, const ImageRecord& image,
                                const std::optional<std::filesystem::path>& folder);

}  // namespace ombrel
