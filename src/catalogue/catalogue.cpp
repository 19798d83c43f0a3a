/*
 * Creates fresh shared stores and maps shown rows to records. row_asset_id turns a row into a list
 * position, through the search result when one is present, and find_row_asset looks that id up in
 * the table held by the same view.
 */
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

Catalogue Catalogue::create() {
    return Catalogue{
        .visible_list = std::make_shared<RwLock<VisibleList>>(),
        .search_result = std::make_shared<RwLock<SearchResult>>(),
        .asset_table = std::make_shared<RwLock<AssetTable>>(),
        .stream_db = StreamDbCache(),
        .cancel = std::make_shared<std::atomic<bool>>(false),
    };
}

CatalogueReadView read_catalogue(const Catalogue& catalogue) {
    // Braced initialisation runs in member order, which is the lock order.
    return CatalogueReadView{
        catalogue.search_result->read(),
        catalogue.visible_list->read(),
        catalogue.asset_table->read(),
    };
}

std::optional<std::uint64_t> row_asset_id(const SearchResult& search_result, const VisibleList& visible_list,
                                          std::uint64_t row) {
    std::uint64_t position = row;
    // Example: with search result {3, 7}, row 1 reads position 7, and row 2 gives none.
    if (search_result) {
        if (row >= search_result->size()) {
            return std::nullopt;
        }
        position = (*search_result)[row];
    }
    if (position >= visible_list.size()) {
        return std::nullopt;
    }
    return visible_list[position];
}

const Asset* find_row_asset(const CatalogueReadView& view, std::uint64_t row) {
    const auto id = row_asset_id(*view.search_result, *view.visible_list, row);
    if (!id) {
        return nullptr;
    }
    const auto found = view.asset_table->find(*id);
    // An id can still be listed after its record left the table; that row gives null.
    return found == view.asset_table->end() ? nullptr : &found->second;
}

}  // namespace ombrel
