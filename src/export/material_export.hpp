// Writing the texture images of materials: those of a model being exported, where the settings'
// model_material_processing puts them, with each texture reference rewritten to name the written
// file from the model's folder; and those of a Material asset exported on its own.
//
// Everything here runs under the caller's read lock of the asset table (the export job's one hold
// for its asset); `read` holds that table and no lock is taken again.
#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "quarn-model/material.hpp"
#include "quarn-utils/io_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The materials of a model read for an export whose files go to `model_folder`, each handed to
// export_material_textures with {model_folder, export}, in parallel on the worker pool (isolated);
// of materials named alike (first_of_same_material), the first is handed on and the others become
// copies of what it becomes, so that their images are written once.
// A material whose name names no Material asset (the "not_found" placeholder) stays as it is.
// Never fails: a material that cannot be handled becomes an empty one named after it.
void export_model_materials(const ExportContext& context, const ReadContext& read,
                            const std::filesystem::path& model_folder, std::span<quarn::Material> materials);

// The images folder from model_material_processing: none (Skip, nothing written), target folder /
// "_images" (InModelFolder), or the material's own folder under the output root
// (InMaterialFolder). With target.export_textures set, the folder is created and every image the
// material's references name is written into it (failures ignored). With a target folder and an
// images folder, each reference's file text then names the written file relative to the target
// folder. A folder that cannot be created leaves an empty material named after `record`.
quarn::Material export_material_textures(const ExportContext& context, const ReadContext& read,
                                         const MaterialRecord& record, quarn::Material material,
                                         const TextureExportTarget& target);

// A Material asset exported on its own: read, and its images written into its folder under the
// output root; the references stay as read.
// Errors: Read with the reader's error; the last image's error when the material names images and
// none of them could be written.
ExportResult export_material_asset(const ExportContext& context, const ReadContext& read, const MaterialRecord& record);

// The target's folder when it has one; otherwise output root / "materials" / the material's name
// ("hairs/" + name for a hair material) made safe as a relative path.
std::filesystem::path material_images_folder(const ExportContext& context, const MaterialRecord& material,
                                             const TextureExportTarget& target);

}  // namespace ombrel
