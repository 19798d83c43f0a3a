// Row cells of the asset list. The shell draws every shown row as four cells, "Name", "Type",
// "Status" and "Info", and asks for them each time it builds its list view, so a row is built
// from the catalogue record alone: one table lookup and four short texts, no file touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarn-app/core/asset_row_cell.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

// A byte count as the list shows it: two decimals and a binary unit ("512.00 B", "1.50 KB", up
// to "PB"). The count is rounded to single precision and scaled in single precision; exact ties
// of the two decimals round to even (1152 bytes show "1.12 KB").
std::string size_text(std::uint64_t bytes);

// The list's colour of a status (white for a stored value without a name) and of a kind (an
// Animation Set has the Animation colour either way).
quarn::CellColour asset_status_colour(AssetStatus status);
quarn::CellColour asset_kind_colour(AssetKind kind);

// The Info column: the record's counts by kind ("Width: 64, Height: 32", "Meshes: 3, Bones: 120",
// "Frames: 120, Frame Rate: 30", "Size: 1.50 KB, Type: word"), "Hair", or "N/A".
std::string info_text(const Asset& asset);

// The four cells of a record: display name; kind label in the kind's colour; status label in the
// status's colour (a stored value without a name shows "<unset>" in white); information text.
std::vector<quarn::AssetRowCell> row_cells(const Asset& asset);

// The cells of a row of the shown list, read under the search result, visible list and asset
// table locks in that order. A row that no longer exists (the list changed after the shell
// counted its rows) gives four empty cells.
std::vector<quarn::AssetRowCell> row_info(const Catalogue& catalogue, std::uint64_t row);

}  // namespace ombrel
