// The material step of the model readers: turning the material names of a model into Materials,
// and, when the model is being exported, writing each material's images where the settings say
// and pointing the material's texture references at the written files.
//
// Everything here runs under the caller's read lock of the asset table (the model reader's one
// hold for its whole read); `assets` is the held table and no lock is taken again.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn-model/material.hpp"
#include "quarn-utils/io_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_context.hpp"

namespace ombrel {

// One Material per name, in name order; never fails. A name is looked up by the hash of its bytes
// as stored; one that names no Material asset gives the placeholder "not_found". The materials
// are read in parallel on the worker pool (isolated, as the caller holds the table's lock).
std::vector<quarn::Material> export_model_materials(std::span<const std::string> names, const AssetTable& assets,
                                                    const std::optional<ModelExportTarget>& target,
                                                    const ExportContext& context);

// The material read with read_material; never fails. The settings' model_material_processing
// chooses the images folder: none (Skip), "_images" in the model's folder (InModelFolder), or the
// material's own folder under the output root (InMaterialFolder). With a target folder, each
// texture reference then names the exported image relative to that folder. A material that cannot
// be read gives an empty Material named after the asset.
quarn::Material export_material_textures(const ExportContext& context, const AssetTable& assets,
                                         const MaterialRecord& material, const TextureExportTarget& target);

// The target's folder when it has one; otherwise output root / "materials" / the material's name
// ("hairs/" + name for a hair material) made safe as a relative path. With export_textures set
// the folder is created with its parents (a given one too), and a failure to create it is the
// error.
quarn::IoResult<std::filesystem::path> material_images_folder(const ExportContext& context,
                                                              const MaterialRecord& material,
                                                              const TextureExportTarget& target);

}  // namespace ombrel
