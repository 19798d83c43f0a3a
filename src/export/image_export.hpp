// Writing one Image asset as the image file type the settings choose.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quarn-texture/image_file_type.hpp"
#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The extension of an image file type, without a dot: "dds", "png", "tiff", "tga", "pvr".
std::string_view image_file_extension(quarn::ImageFileType type);

// Writes the image into `folder` (none: by its name under the output root's "images") as the
// settings' image file type. Errors: WriterUnavailable until the image writers are joined up.
ExportResult export_image_asset(const ExportContext& context, const ReadContext& read, const ImageRecord& image,
                                const std::optional<std::filesystem::path>& folder);

}  // namespace ombrel
