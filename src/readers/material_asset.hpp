// Material declarations: the game describes each material in a declaration text ("material2", or
// "hairmaterial" for the materials of hair models) naming the image files of its texture
// parameters, a few colours and the parent materials it inherits from.
//
// The reader does not parse the declaration grammar: it scans the lines for a fixed set of
// keywords, learns a texture's parameter from the line before its file path, looks every path up
// as an Image asset and follows the parents. Text values and every other parameter are not read.
#pragma once

#include <string_view>

#include "quarn-model/material.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_context.hpp"
#include "src/archive/read_error.hpp"

namespace ombrel {

// The material of a Material asset: texture references for the images the catalogue has, colour
// values, then the parents' references and values behind its own. With target.export_textures
// set, every image found is also exported into the material's images folder (failures ignored).
// Takes the asset table's read lock once the text has been scanned and holds it to the end.
// Errors: those of the entry read; Io invalid data for text that is not UTF-8 or for parents
// nested or named beyond reason; the folder creation's error; a parent's read error.
ReadResult<quarn::Material> read_material(const MaterialRecord& material, const ExportContext& context,
                                          const TextureExportTarget& target);
// The same, under the caller's read lock of the asset table (`assets` is the held table).
ReadResult<quarn::Material> read_material(const MaterialRecord& material, const AssetTable& assets,
                                          const ExportContext& context, const TextureExportTarget& target);

// The name a material is known by: the entry name, led by "hairs/" for a hair material.
std::string material_name(const MaterialRecord& material);

}  // namespace ombrel
