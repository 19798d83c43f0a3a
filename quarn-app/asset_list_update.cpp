/*
 * Applies asset-list messages to the list's state and the shared description. Clicks and arrow
 * keys change the selection, header and resize messages adjust the columns, and scroll messages
 * keep the header aligned with the rows. The results are ScrollTo and ScrollBy actions for the
 * view plus follow-up messages: a preview request routed to whichever window hosts the preview, an
 * export of the selection, or a sort. The last viewport seen through Scrolled is what keyboard
 * selection, paging and resizing scroll from; without one they scroll nothing.
 */
#include "quarn-app/asset_list_update.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "quarn-utils/overloaded.hpp"

namespace quarn {

namespace {

// Sent as a PreviewHost message so that App::update forwards it to the preview window when one is
// open, else to the main window.
Message request_preview() {
    return message::PreviewHost{main_window::Content{component::Preview{preview_message::RequestPreview{}}}};
}

// Moves the view only as far as needed to show the whole row, keeping x. With a viewport 200 high
// at y 0, row 10 spans 280 to 308, so y becomes 108. At y 300 it becomes 280, and a row already
// inside keeps y.
Task scroll_row_into_view(const ListViewport& viewport, std::uint64_t row) {
    double y = viewport.y;
    const double top = static_cast<double>(row) * ROW_HEIGHT;
    const double bottom = static_cast<double>(row + 1) * ROW_HEIGHT;
    if (y > top) {
        y = top;
    } else if (bottom > y + viewport.height) {
        y = bottom - viewport.height;
    }
    return {action::ScrollTo{ScrollTarget::ListRows, viewport.x, y}};
}

Task select_single(AssetListState& list, AppDescription& description, std::uint64_t row) {
    description.selection = {row};
    Task task{request_preview()};
    if (list.last_viewport) {
        // scroll_row_into_view returns exactly one action, so front() is that ScrollTo.
        task.push_back(scroll_row_into_view(*list.last_viewport, row).front());
    }
    return task;
}

void shift_select(std::set<std::uint64_t>& selection, std::uint64_t row) {
    if (selection.empty()) {
        selection.insert(row);
        return;
    }
    const std::uint64_t first = *selection.begin();
    // The range runs from the lowest selected row to the clicked one, includes the clicked row,
    // and keeps rows already selected. With {5}, clicking 8 adds 6, 7 and 8, clicking 2 adds 2, 3
    // and 4, and clicking 5 adds nothing.
    const auto [low, high] = row < first ? std::pair{row, first} : std::pair{first + 1, row + 1};
    // Rows arrive in ascending order, so each insert goes at the end of its run.
    auto hint = selection.lower_bound(low);
    for (std::uint64_t r = low; r < high; ++r) {
        hint = std::next(selection.insert(hint, r));
    }
}

}  // namespace

Task asset_list_update(AssetListState& list, AppDescription& description, AssetListMessage message) {
    auto& d = description;
    const bool ctrl = (d.modifiers & MODIFIER_CTRL) != 0;
    const bool shift = (d.modifiers & MODIFIER_SHIFT) != 0;
    return std::visit(
        Overloaded{
            [&](list::Scrolled& scrolled) -> Task {
                const auto& viewport = scrolled.viewport;
                list.last_viewport = viewport;
                // Only the header's horizontal offset follows the rows; the header is never
                // scrolled vertically.
                return {action::ScrollTo{ScrollTarget::ListHeader, viewport.x, 0.0f}};
            },
            [&](list::ResetScroll) -> Task {
                return {action::ScrollTo{ScrollTarget::ListHeader, 0.0f, 0.0f},
                        action::ScrollTo{ScrollTarget::ListRows, 0.0f, 0.0f}};
            },
            [&](list::RowClicked& click) -> Task {
                // Ctrl toggles the row and Shift extends the range; neither requests a preview.
                if (ctrl) {
                    if (!d.selection.erase(click.row)) {
                        d.selection.insert(click.row);
                    }
                    return {};
                }
                if (shift) {
                    shift_select(d.selection, click.row);
                    return {};
                }
                // Clicking the only selected row again changes nothing and requests no new
                // preview.
                if (d.selection.size() == 1 && *d.selection.begin() == click.row) {
                    return {};
                }
                d.selection = {click.row};
                return {request_preview()};
            },
            [&](list::ExportRow& row) -> Task {
                // The row replaces the selection even when the export is then refused because a
                // job is running.
                d.selection = {row.row};
                return {Message{message::ExportSelected{}}};
            },
            [&](list::ColumnResized& resized) -> Task {
                if (resized.column < d.columns.size()) {
                    // The width may fall below MIN_COLUMN_WIDTH while dragging; ColumnResizeEnded
                    // clamps it.
                    d.columns[resized.column].width += resized.delta;
                }
                if (!list.last_viewport) {
                    return {};
                }
                const auto& viewport = *list.last_viewport;
                return {action::ScrollTo{ScrollTarget::ListHeader, viewport.x, 0.0f},
                        action::ScrollTo{ScrollTarget::ListRows, viewport.x, viewport.y}};
            },
            [&](list::ColumnResizeStarted) -> Task {
                list.resizing = true;
                // The floor keeps the content from shrinking during the drag, with each column
                // counted at no less than MIN_COLUMN_WIDTH plus COLUMN_GAP. Widths of 350, 115,
                // 150 and 250 give 881, and a viewport 800 wide gives 784. The floor is the
                // largest of these and any earlier floor, here 881.
                float total = 0.0f;
                for (const auto& column : d.columns) {
                    total += std::max(column.width, MIN_COLUMN_WIDTH) + COLUMN_GAP;
                }
                const float bounds =
                    static_cast<float>(list.last_viewport ? list.last_viewport->width : 0.0) - CONTENT_WIDTH_MARGIN;
                list.content_width_floor = std::max({total, bounds, list.content_width_floor.value_or(0.0f)});
                return {};
            },
            [&](list::ColumnResizeEnded& ended) -> Task {
                list.resizing = false;
                list.content_width_floor.reset();
                if (ended.column < d.columns.size()) {
                    auto& width = d.columns[ended.column].width;
                    width = std::max(width, MIN_COLUMN_WIDTH);
                }
                return {};
            },
            [&](list::HeaderClicked& clicked) -> Task {
                if (clicked.column < d.columns.size() &&
                    d.columns[clicked.column].sort != ColumnSortEntry::UNSORTABLE) {
                    return {Message{message::SortColumns{clicked.column}}};
                }
                return {};
            },
            [&](list::SelectUp) -> Task {
                // Needs exactly one selected row that is not the first.
                if (d.selection.size() != 1 || *d.selection.begin() == 0) {
                    return {};
                }
                return select_single(list, d, *d.selection.begin() - 1);
            },
            [&](list::SelectDown) -> Task {
                // Stops at the last visible row: with 10 rows shown, row 9 cannot move down.
                if (d.asset_manager->is_empty() || d.selection.size() != 1 ||
                    *d.selection.begin() + 1 >= d.asset_manager->visible_count()) {
                    return {};
                }
                return select_single(list, d, *d.selection.begin() + 1);
            },
            [&](list::PageUp) -> Task {
                if (!list.last_viewport) {
                    return {};
                }
                // Pages by the whole rows that fit: a viewport 300 high holds 10 rows of 28, so
                // the step is 280.
                return {action::ScrollBy{ScrollTarget::ListRows, 0.0f,
                                         -ROW_HEIGHT * std::floor(list.last_viewport->height / ROW_HEIGHT)}};
            },
            [&](list::PageDown) -> Task {
                if (!list.last_viewport) {
                    return {};
                }
                return {action::ScrollBy{ScrollTarget::ListRows, 0.0f,
                                         ROW_HEIGHT * std::floor(list.last_viewport->height / ROW_HEIGHT)}};
            },
        },
        message);
}

}  // namespace quarn
