// Writing one Animation in every animation format the settings choose: for Animation assets read
// by the animation reader, and for the animations a geist asset evaluates to.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn-animation/animation.hpp"
#include "quarn-animation/animation_file_type.hpp"
#include "quarn-utils/write_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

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
// folder cannot be created; AnimationWrite with the first failing writer's error (InvalidData for
// an animation holding a value that is not finite).
ExportResult export_animation(const ExportContext& context, const Asset& asset, quarn::Animation animation,
                              const AnimationExportOptions& options);

// Writes `animation` at `path` (its extension replaced per format) in every format of `formats`,
// the formats in parallel on the worker pool; once one fails, no further format is started. A
// single format frees the keys as it writes them.
// Errors: the first failing writer's; InvalidData, with nothing written, for a value that is not
// finite.
quarn::WriteResult<void> write_animation_formats(quarn::Animation animation, const std::filesystem::path& path,
                                                 std::span<const quarn::AnimationFileType> formats);

// The file names of animations written side by side into one folder, one for each of `names`
// in order, to give export_animation as their file names: each name made a file name as
// export_animation makes it, then told apart from the others as the model writers tell names
// apart (quarn::unique_names): a file name no other name gives is kept; of names that give one
// file name, one that is that file name already (before the extension) keeps it, and the others
// take "_1", "_2", ... before the extension, in order. Each is the name of the animation's kelp
// file, whose extension other formats would replace.
// Errors: InvalidName when a name gives no file name; Io "File name too long" for a file name
// longer than quarn::MAX_FILE_NAME_BYTES, naming it as quarn::shown_file_name shows it.
std::expected<std::vector<std::string>, ExportError> animation_file_names(std::span<const std::string> names);

// Whether export_animation would refuse `animation` for a value that is not finite, its
// translations scaled as the settings and options say; writes nothing. For a caller that writes
// several animations and must know that none is refused before it writes the first.
// Errors: AnimationWrite with InvalidData, as export_animation's.
ExportResult check_animation_values(const ExportContext& context, const quarn::Animation& animation,
                                    const AnimationExportOptions& options);

// An Animation asset read with read_animation and written with export_animation (no folder, no
// file name, default scale 100). Nothing is written when the read fails.
// Errors: Read with the reader's error; those of export_animation.
ExportResult export_animation_asset(const ExportContext& context, const ReadContext& read, const Asset& asset);

}  // namespace ombrel
