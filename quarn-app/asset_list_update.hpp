// The asset list's interaction: selection by mouse and keys, column resizing, sorting by a
// header, paging, and the window of rows the view builds around the scroll position.
#pragma once

#include "quarn-app/app.hpp"

namespace quarn {

inline constexpr double ROW_HEIGHT = 28.0;
inline constexpr std::uint64_t MIN_ROW_WINDOW = 50;
inline constexpr float MIN_COLUMN_WIDTH = 50.0f;
inline constexpr float COLUMN_GAP = 4.0f;
inline constexpr float CONTENT_WIDTH_MARGIN = 16.0f;

Task asset_list_update(AssetListState& list, AppDescription& description, AssetListMessage message);

// Rows the list builds for a viewport `height` pixels high: every row that fits and one more, at
// least 50.
std::uint64_t row_window_size(double height);

// The first and end row of the window at vertical offset `y` over `count` rows.
std::pair<std::uint64_t, std::uint64_t> row_window(double y, double height, std::uint64_t count);

}  // namespace quarn
