/*
 * Maps catalogue rows to assets. A row is first taken through the optional search result, a list
 * of positions into the visible list, then to an asset id, and find_row_asset also looks that id
 * up in the asset table. Rows or positions past the end find nothing instead of failing.
 */
#include "src/catalogue/catalogue.hpp"

#include <gtest/gtest.h>

#include "src/tests/fixtures/asset_test_records.hpp"

namespace ombrel {
namespace {

using testing::make_asset;

TEST(Catalogue, RowsMapThroughTheSearchAndRowsThatWentAwayFindNothing) {
    // The visible list holds ids 10, 20 and 30 with an empty table, so only the row mapping is
    // exercised.
    const VisibleList visible(AssetTable{}, std::vector<std::uint64_t>{10, 20, 30});
    const struct {
        SearchResult search;
        std::uint64_t row;
        std::optional<std::uint64_t> id;
    } cases[] = {
        {std::nullopt, 0, 10},
        {std::nullopt, 2, 30},
        {std::nullopt, 3, std::nullopt},
        {std::nullopt, ~std::uint64_t{0}, std::nullopt},
        {std::vector<std::uint64_t>{2, 0}, 0, 30},  // row 0 of a search is its first match
        {std::vector<std::uint64_t>{2, 0}, 1, 10},
        {std::vector<std::uint64_t>{2, 0}, 2, std::nullopt},
        {std::vector<std::uint64_t>{7}, 0, std::nullopt},  // a position the list no longer has
        {std::vector<std::uint64_t>{}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(row_asset_id(c.search, visible, c.row), c.id) << c.row;
    }
}

TEST(Catalogue, FindRowAssetHoldsTheStoresAndSkipsIdsMissingFromTheTable) {
    Catalogue catalogue = Catalogue::create();
    const Asset asset = make_asset(AssetKind::Model, "m");
    catalogue.asset_table->write()->emplace(asset.id(), asset);
    // The second visible id has no table entry, so its row must find nothing, as must row 2, past
    // the list.
    VisibleList list(*catalogue.asset_table->read(), std::vector<std::uint64_t>{asset.id(), 12345});
    *catalogue.visible_list->write() = std::move(list);

    // The view reads the table and the visible list together, and find_row_asset looks rows up
    // through it.
    const CatalogueReadView view = read_catalogue(catalogue);
    const Asset* found = find_row_asset(view, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->display_name(), "m");
    EXPECT_EQ(find_row_asset(view, 1), nullptr);
    EXPECT_EQ(find_row_asset(view, 2), nullptr);
}

}  // namespace
}  // namespace ombrel
