// The export of selected rows: maps the rows to asset ids, then runs them through the export
// scheduler (quarn-app/export) with the game's export of one asset: it looks the id up under the
// asset table's read lock, held for the whole of the asset's export, marks the asset
// "Exporting...", writes it and marks it "Exported" or "Error". Ids that are gone, placeholders
// and unsupported entries are passed over with their status as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "quarn-app/core/export_progress.hpp"
#include "quarn-app/core/settings.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_asset.hpp"
#include "src/export/export_context.hpp"

namespace ombrel {

// Writes one asset; `assets` is the table the caller holds read-locked (the asset is in it).
using AssetExport =
    std::function<AssetExportResult(const Asset& asset, const AssetTable& assets, const ExportContext& context)>;

struct ExportRowsOptions {
    AssetExport export_asset;            // empty: the real export of every kind
    std::optional<std::uint64_t> limit;  // none: by the processor count
    tbb::task_arena* arena = nullptr;    // none: the shared worker pool
};

// The asset ids of the rows, in row order: rows address the search result while a search is
// active, else the visible list. Rows that no longer exist are left out.
std::vector<std::uint64_t> row_asset_ids(const Catalogue& catalogue, const std::vector<std::uint64_t>& rows);

// Exports the rows and returns when every started asset has ended, after the final report (reports
// go to `progress`, when given). The catalogue's cancel flag is read, never cleared (the shell
// clears it as it starts the export).
void export_rows(const Catalogue& catalogue, quarn::Settings settings, quarn::ExportProgressReport progress,
                 const std::vector<std::uint64_t>& rows, ExportRowsOptions options = {});

}  // namespace ombrel
