// Where exports land. Every export writes below one output root (the settings' output folder as
// the user chose it, else "exported_files" beside the program), in one folder per category:
// "images", "models", "animations", "materials", "raw_files" and the world folders. An asset's
// name joins the tree only as its name path: the display name read as a path whose normal
// components are kept, each made a safe file name (quarn::sanitize_path). Whatever a game name
// holds (".." components, a root, a drive), its files stay inside their category folder.
//
// The folder builders only name folders: a folder is made with the first file written into it
// (quarn::OutputFile), so an asset that fails before it writes makes none. Exports never check for
// existing files: they overwrite files of the same name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"

namespace ombrel {

// The file name up to its last ".", unless that dot is its first character; the whole name
// without such a dot.
std::string_view file_stem(std::string_view file_name);

// Replaces the file name's extension (the text after its last "." when that dot is not the first
// character) with `extension`, or appends "." and it: wall.tga and wall both give wall.png, and
// .hidden gives .hidden.png. `extension` has no dot.
std::string replace_extension(std::string_view file_name, std::string_view extension);

// Appends "." and `extension` to the whole file name: wall.tga gives wall.tga.png.
std::string append_extension(std::string_view file_name, std::string_view extension);

// A model's folder: output root / "models" / the parent folders of its name path, or,
// for a name without folders, / its file stem (models/props/barrel_01 gives
// root/models/models/props, barrel_01 gives root/models/barrel_01). Models that share folders
// share one folder; their files differ by name.
std::filesystem::path model_folder(const ExportContext& context, const ModelRecord& model);

// The path a raw entry's bytes are written to: output root / category / the name path of its
// raw_file_display_name, the entry's own extension kept.
std::filesystem::path raw_file_path(const ExportContext& context, const RawFileRecord& raw_file,
                                    std::string_view category);

// The folder of a geist animation set: output root / "animations" / the whole name path
// of the entry name up to its first ".".
std::filesystem::path animation_folder(const ExportContext& context, const Asset& asset);

}  // namespace ombrel
