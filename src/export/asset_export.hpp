// The export steps the readers call back into: writing one image asset, and writing one
// animation in every animation format the settings choose. A material read for an export writes
// its images through export_image_asset; the animation reader hands each animation it reads for
// an export to export_animation.
//
// Neither file writer is part of this build yet: export_image_asset reports
// ExportError::WriterUnavailable, and so does export_animation once it gets to writing a format
// (after naming, creating the folder and scaling). A stand-in animation writer can be installed
// for tests.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarn-animation/animation.hpp"
#include "quarn-texture/image_file_type.hpp"
#include "quarn-utils/io_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

using ExportResult = std::expected<void, ExportError>;

// The extension of an image file type, without a dot: "dds", "png", "tiff", "tga", "pvr".
std::string_view image_file_extension(quarn::ImageFileType type);

// Writes the image into `folder` (none: by its name under the output root's "images") as the
// settings' image file type. Errors: ReadError::Export with ExportError::WriterUnavailable.
ReadResult<void> export_image_asset(const ExportContext& context, const ImageRecord& image,
                                    const std::optional<std::filesystem::path>& folder);

struct AnimationExportOptions {
    std::optional<std::filesystem::path> folder;  // none: by the asset's name under "animations"
    std::optional<std::string> file_name;         // none: the asset's name; one component either way
    float default_scale = 100.0f;                 // used when auto_scale is on without custom_scale
};

// Writes the animation once per format chosen in the settings' anim_settings (0x2: kelp), as
// folder / file name. Without a folder in the options it is output root / "animations" / the
// parent folders of the asset's name (up to its first "."); the folder is created even when no
// format is chosen. With auto_scale on, every translation key is first multiplied by custom_scale,
// or by the options' default scale when that is unset.
// Errors: InvalidName when neither the options nor the asset's name give a file name; Io when the
// folder cannot be created; AnimationWrite with the writer's error; WriterUnavailable for a
// chosen format when no writer is installed.
ExportResult export_animation(const ExportContext& context, const Asset& asset, quarn::Animation animation,
                              const AnimationExportOptions& options);

// Stands in for the animation file writer in tests: given the scaled animation and the file's
// path without extension.
using AnimationWriter =
    std::function<quarn::IoResult<void>(const quarn::Animation& animation, const std::filesystem::path& path)>;

// Installs `writer` for every later export_animation (an empty function removes it) and returns
// the one it replaces.
AnimationWriter install_animation_writer(AnimationWriter writer);

}  // namespace ombrel
