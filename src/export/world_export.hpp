// World and world-entities exports. A World asset (a "staticinstances" resource) and a World
// Entities asset (an ".entities" file) both become a kelp scene of placed model instances, each
// naming the kelp file of its model relative to the output tree's "models" folder. Every model a
// scene places is queued into the running export, so its files exist when the run ends; a
// reference that names no Model asset is left out of the scene.
//
// Scene files go to output root / category folder / the parent folders of the world's name, named
// after the name's file stem; with auto_scale on, instance positions (not scales) are scaled.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <variant>

#include "quarn-model/world_scene.hpp"
#include "quarn-utils/write_error.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"

namespace ombrel {

// The category's folder under the output root: "worlds", "world_entities", "world_prefabs".
std::string_view world_category_folder(quarn::WorldCategory category);

// Exports a World asset: reads its static instances, places every record whose model is a Model
// asset of `assets` (the asset table the export job holds), queues those models and writes the
// scene with export_world. Nothing is written when the resource cannot be read.
AssetExportResult export_world_asset(const ExportContext& context, const Asset& world, const AssetTable& assets);

// Exports a World Entities asset: reads and parses its entities text, places every component
// entity whose model resolves to a Model asset of `assets`, queues those models and writes the
// scene with export_world_entities. Nothing is written when the file cannot be read or parsed.
AssetExportResult export_world_entities_asset(const ExportContext& context, const Asset& entities,
                                              const AssetTable& assets);

// Where the model's kelp file lies relative to the "models" folder, before its extension is set:
// the model's folder as the model export chooses it, joined with the file name of its display name
// ("a/b/c" gives "a/b/c", "c" gives "c/c"). ExportError::InvalidName when the name has no file name.
std::expected<std::filesystem::path, ExportError> model_reference_path(const ModelRecord& model);

// Writes a World scene named by the world entry `name` (its name without the world prefix, cut at
// its first ".") into the scene's category folder. With auto_scale on, positions are multiplied by
// custom_scale, else by `default_scale`.
AssetExportResult export_world(const ExportContext& context, std::string_view name, quarn::WorldScene scene,
                               float default_scale);

// As export_world, the scene named by the asset's name up to its first ".".
AssetExportResult export_world_entities(const ExportContext& context, const Asset& entities, quarn::WorldScene scene,
                                        float default_scale);

}  // namespace ombrel
