// The catalogue's shared stores: the sorted visible list, the search result, the asset table, the
// stream database index and the export cancel flag. The AssetManager object and every job hold
// clones of the same handles; each store has its own reader-writer lock.
//
// Lock order: an operation that holds several stores takes them as search result, visible list,
// asset table (read_catalogue does exactly that). The game loading's last step holds the asset
// table's read lock while it takes the visible list's write lock; the stream database index is
// never held together with another store. A job takes each lock once and hands the held view
// down: taking a shared lock a second time on one thread can wait forever behind a queued writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quarn-threads/rw_lock.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/asset_table.hpp"
#include "src/catalogue/visible_list.hpp"

namespace ombrel {

using quarn::ReadGuard;
using quarn::RwLock;
using quarn::WriteGuard;

// Positions in the visible list that pass the active search; none when no search is active.
using SearchResult = std::optional<std::vector<std::uint64_t>>;

struct Catalogue {
    std::shared_ptr<RwLock<VisibleList>> visible_list;
    std::shared_ptr<RwLock<SearchResult>> search_result;
    std::shared_ptr<RwLock<AssetTable>> asset_table;
    StreamDbCache stream_db;  // a handle with its own reader-writer lock inside
    std::shared_ptr<std::atomic<bool>> cancel;

    // Fresh stores: empty list, no search, empty table, empty index, not cancelled.
    static Catalogue create();
};

// The list stores and the table held for reading together, taken in the lock order.
struct CatalogueReadView {
    ReadGuard<SearchResult> search_result;
    ReadGuard<VisibleList> visible_list;
    ReadGuard<AssetTable> asset_table;
};

CatalogueReadView read_catalogue(const Catalogue& catalogue);

// Rows address the shown list: the search result while a search is active, else the visible list.
// The asset id of a row, or none for a row that no longer exists (a load or a search changed the
// list after the shell counted its rows).
std::optional<std::uint64_t> row_asset_id(const SearchResult& search_result, const VisibleList& visible_list,
                                          std::uint64_t row);

// The record of a row, or null when the row or its id is gone.
const Asset* find_row_asset(const CatalogueReadView& view, std::uint64_t row);

}  // namespace ombrel
