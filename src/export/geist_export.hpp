// Writing a geist asset (Animation Set): its graph is evaluated into animations, which the
// animation export writes. A "geistanim" entry gives one animation, placed by the asset's name; a
// "geistmotion" entry gives one per motion, in the entry's own folder and named by the motion.
#pragma once

#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"

namespace ombrel {

// Writes the animations of `asset`, whose record is `set`, with default scale 100. The motions of a
// "geistmotion" entry are written one by one into a folder made once the whole entry has been read,
// found within its bounds, every motion found free of values that are not finite and given a file
// of its own (animation_file_names: motions of one name are "walk", "walk_1", ...): an entry that
// fails to read, holds such a value or a motion whose name gives no file name or one too long,
// writes nothing. A motion that then cannot be written (a full disk) ends the export, and those
// written before it stay.
// Errors: Read with the errors of the entry read and of load_geistanim or GeistMotionReader; those
// of check_animation_values, animation_file_names, animation_folder and export_animation.
ExportResult export_geist_asset(const ExportContext& context, const Asset& asset, const AnimationSetRecord& set,
                                const AssetTable& assets);

}  // namespace ombrel
