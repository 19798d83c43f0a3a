// The visible list: the ids of the catalogued records that the user's load settings ask for, in
// display order: by kind label, then by display name, both compared byte by byte. The game
// loading builds it once per load under the asset table's read lock; rows of the asset list,
// the search, the preview and the exports address assets through positions in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/catalogue/catalogue.hpp"

namespace ombrel {

// Whether `load_settings` lists records of the asset's kind. Skeletons are never listed; raw
// files are listed by either raw-file bit.
bool is_listed(const Asset& asset, std::uint32_t load_settings);

// The listed ids of `table` (read-locked by the caller) sorted by (kind label, display name).
// Ids with equal keys stay in ascending id order, so the same game gives the same list every
// run. Keys are computed once per record and sorted on the shared worker pool.
VisibleList build_visible_list(const AssetTable& table, std::uint32_t load_settings);

struct KindLabel {
    std::string_view label;
    std::string display_name;

    // Label first, then display name, byte by byte.
    friend auto operator<=>(const KindLabel&, const KindLabel&) = default;
};

// The order key of one id; none when the table holds no record under it.
std::optional<KindLabel> asset_kind_label(const AssetTable& table, std::uint64_t id);

// Whether id `a` orders strictly before id `b` by their keys. Both must be in the table.
bool compare_asset_ids(const AssetTable& table, std::uint64_t a, std::uint64_t b);

}  // namespace ombrel
