// export_asset: writes one catalogue asset, chosen by its kind. Images go through the image
// export; models are read with the reader their resource kind names (which also writes their
// material textures) and written in every chosen model format into their model folder; a material
// writes its texture images into its own folder; animations are read and written by the animation
// export; geist animation sets are evaluated into one animation per motion; raw entries are
// written as their bytes ("compfile" containers unpacked first); worlds and world entities are
// written as scenes. Skeletons are catalogued for the other readers and write nothing.
//
// The export job calls it with the asset table read-locked for the whole asset: `assets` is that
// held table and is handed down, so nothing below takes the lock again. Files written before a
// failing step stay on disk. The asset holds the folders it writes into while it runs, and notes
// those it makes in the run's MadeFolders (asset_folders.hpp).
#pragma once

#include <expected>
#include <variant>

#include "quarn-utils/write_error.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_context.hpp"
#include "src/export/export_error.hpp"

namespace ombrel {

// Success when every step of the asset's export succeeded; else the first failing step's error.
AssetExportResult export_asset(const Asset& asset, const AssetTable& assets, const ExportContext& context);

}  // namespace ombrel
