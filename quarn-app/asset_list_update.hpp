// The asset list's interaction: selection by mouse and keys, column resizing, sorting by a
// header, paging and scrolling.
#pragma once

#include "quarn-app/app.hpp"

namespace quarn {

inline constexpr double ROW_HEIGHT = 28.0;
inline constexpr float MIN_COLUMN_WIDTH = 50.0f;
inline constexpr float COLUMN_GAP = 4.0f;
inline constexpr float CONTENT_WIDTH_MARGIN = 16.0f;

Task asset_list_update(AssetListState& list, AppDescription& description, AssetListMessage message);

}  // namespace quarn
