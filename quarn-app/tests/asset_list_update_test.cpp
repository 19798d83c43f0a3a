/*
 * Checks how the asset list answers clicks, arrow keys, paging, column resizing, header sorting,
 * double-click export and cell copying. Each test sends list messages through the harness and
 * reads the selection, the scroll and preview actions in the returned task, and the fake manager's
 * records. Several use a million rows to show that selection and scrolling hold up on a large
 * catalogue.
 */
#include <gtest/gtest.h>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/tests/shell_harness.hpp"

namespace quarn {
namespace {

using testing::Harness;

constexpr std::uint64_t MILLION = 1'000'000;

// Wraps an asset-list message in the main window's content message, the path the list's own events
// take.
Message list_message(AssetListMessage message) {
    return message::MainWindow{main_window::Content{component::AssetList{std::move(message)}}};
}

// A list viewport at scroll offset y with the given height; only y, height and width vary, the
// other fields stay fixed.
ListViewport viewport(double y, double height, double width = 800) { return {0.0, y, width, height, 900.0, 0.0}; }

// True when any action in the task is a PreviewHost message, which is how a list interaction asks
// for a preview.
bool requests_preview(const Task& task) {
    for (const auto& action : task) {
        if (auto* message = std::get_if<Message>(&action);
            message && std::holds_alternative<message::PreviewHost>(*message)) {
            return true;
        }
    }
    return false;
}

TEST(AssetListInteraction, Clicks) {
    struct Case {
        std::set<std::uint64_t> before;
        std::uint32_t modifiers;
        std::uint64_t row;
        std::set<std::uint64_t> after;
        bool preview;
    };
    // A plain click on a new row, or inside a larger selection, selects just that row and previews
    // it; clicking the only selected row changes nothing. Shift extends from the smallest selected
    // row and keeps rows outside the range: from {5, 9} to 2 gives 2 to 5 plus 9. Ctrl toggles one
    // row, and with Shift as well it still toggles.
    const Case cases[] = {
        {{4}, 0, 4, {4}, false},
        {{4}, 0, 7, {7}, true},
        {{4, 9}, 0, 4, {4}, true},
        {{5, 9}, MODIFIER_SHIFT, 2, {2, 3, 4, 5, 9}, false},
        {{5, 9}, MODIFIER_SHIFT, 12, {5, 6, 7, 8, 9, 10, 11, 12}, false},
        {{}, MODIFIER_SHIFT, 12, {12}, false},
        {{5, 9}, MODIFIER_CTRL, 9, {5}, false},
        {{5, 9}, MODIFIER_CTRL, 7, {5, 7, 9}, false},
        {{5, 9}, MODIFIER_CTRL | MODIFIER_SHIFT, 5, {9}, false},
    };
    for (const auto& c : cases) {
        Harness h(MILLION);
        h.d.selection = c.before;
        h.d.modifiers = c.modifiers;
        const Task task = h.app.update(list_message(list::RowClicked{c.row}));
        EXPECT_EQ(h.d.selection, c.after) << c.row;
        EXPECT_EQ(requests_preview(task), c.preview) << c.row;
    }
}

// A Shift-click from the last row to row 0 selects all million rows.
TEST(AssetListInteraction, ShiftClickAcrossAMillionRows) {
    Harness h(MILLION);
    h.d.selection = {MILLION - 1};
    h.d.modifiers = MODIFIER_SHIFT;
    h.apply(list_message(list::RowClicked{0}));
    EXPECT_EQ(h.d.selection.size(), MILLION);
    EXPECT_EQ(*h.d.selection.rbegin(), MILLION - 1);
}

TEST(AssetListInteraction, KeysMoveTheSingleSelection) {
    struct Case {
        std::set<std::uint64_t> before;
        bool up;
        std::set<std::uint64_t> after;
        std::optional<double> scroll_y;
    };
    // With height 200 the expected scrolls fit rows 28 high: moving down to row 10 brings its
    // bottom, 11 × 28 = 308, into view at y = 308 − 200 = 108; moving up to row 2 scrolls to its
    // top, 2 × 28 = 56. A multi-row selection or a move past either end gives an empty task.
    const Case cases[] = {
        {{0}, true, {0}, std::nullopt},
        {{3, 4}, true, {3, 4}, std::nullopt},
        {{MILLION - 1}, false, {MILLION - 1}, std::nullopt},
        {{9}, false, {10}, 108.0},  // bottom 308 - 200
        {{3}, true, {2}, 56.0},
    };
    for (const auto& c : cases) {
        Harness h(MILLION);
        // Only the case ending on row 2 starts scrolled to 100, so that row lies above the view.
        h.apply(list_message(list::Scrolled{viewport(c.after == std::set<std::uint64_t>{2} ? 100 : 0, 200)}));
        h.d.selection = c.before;
        const Task task = h.app.update(list_message(c.up ? AssetListMessage{list::SelectUp{}} : list::SelectDown{}));
        EXPECT_EQ(h.d.selection, c.after);
        const auto scrolls = Harness::all<action::ScrollTo>(task);
        if (c.scroll_y) {
            ASSERT_FALSE(scrolls.empty());
            EXPECT_EQ(scrolls.back().y, *c.scroll_y);
            EXPECT_TRUE(requests_preview(task));
        } else {
            EXPECT_TRUE(task.empty());
        }
    }
}

TEST(AssetListInteraction, PagesByWholeRows) {
    Harness h(MILLION);
    EXPECT_TRUE(h.apply(list_message(list::PageDown{})).empty());  // no viewport yet
    h.apply(list_message(list::Scrolled{viewport(0, 200)}));
    const auto down = Harness::all<action::ScrollBy>(h.apply(list_message(list::PageDown{})));
    ASSERT_EQ(down.size(), 1u);
    // 196 is the 7 whole rows of 28 that fit in a height of 200.
    EXPECT_EQ(down[0].dy, 196.0);
    EXPECT_EQ(Harness::all<action::ScrollBy>(h.apply(list_message(list::PageUp{})))[0].dy, -196.0);
}

TEST(AssetListInteraction, ColumnResizingAndSorting) {
    Harness h(10);
    h.apply(list_message(list::ColumnResizeStarted{1}));
    EXPECT_TRUE(h.app.main_content.asset_list->resizing);
    // Starting a resize fixes a content width floor at the columns' sum plus 16; ending it clears
    // the floor.
    EXPECT_EQ(h.app.main_content.asset_list->content_width_floor, 350 + 115 + 150 + 250 + 16.0f);
    h.apply(list_message(list::ColumnResized{1, -95.0f}));
    // Shrinking by 95 gives 20 during the drag; ending the resize raises the width to 50.
    EXPECT_EQ(h.d.columns[1].width, 20.0f);
    h.apply(list_message(list::ColumnResizeEnded{1}));
    EXPECT_EQ(h.d.columns[1].width, 50.0f);
    EXPECT_FALSE(h.app.main_content.asset_list->content_width_floor);
    h.apply(list_message(list::ColumnResized{9, 5.0f}));  // no such column

    EXPECT_TRUE(h.apply(list_message(list::HeaderClicked{0})).empty());  // every column is unsortable
    EXPECT_TRUE(h.manager->sorts.empty());
    h.d.columns[0].sort = 1;
    // The answer also holds column 1, which is unsortable and keeps UNSORTABLE, and column 7,
    // which doesn't exist.
    h.manager->sort_answer = {{0, 2}, {1, 1}, {7, 1}};
    h.apply(list_message(list::HeaderClicked{0}));
    ASSERT_EQ(h.manager->sorts.size(), 1u);
    EXPECT_EQ(h.manager->sorts[0].first, 0u);
    EXPECT_EQ(h.manager->sorts[0].second[1].marker, 0);  // unsortable columns are offered as 0
    EXPECT_EQ(h.d.columns[0].sort, 2);
    EXPECT_EQ(h.d.columns[1].sort, ColumnSortEntry::UNSORTABLE);
}

// A double-click selects just that row and starts an export of it alone.
TEST(AssetListInteraction, DoubleClickExportsTheRow) {
    Harness h(10);
    h.d.selection = {1, 2};
    const Task task = h.apply(list_message(list::ExportRow{7}));
    EXPECT_EQ(h.d.selection, std::set<std::uint64_t>{7});
    EXPECT_EQ(h.manager->exported_rows.size(), 0u);  // the job is started, not run
    ASSERT_EQ(Harness::all<action::StartJob>(task).size(), 1u);
    EXPECT_EQ(std::get<job::Export>(Harness::all<action::StartJob>(task)[0].job).rows, std::vector<std::uint64_t>{7});
}

TEST(AssetListInteraction, CopyCell) {
    Harness h(10);
    // The cell at 4, 3 copies as "info 4"; at 4, 4 nothing is written.
    EXPECT_EQ(Harness::all<action::WriteClipboard>(h.apply(message::CopyCell{4, 3}))[0].text, "info 4");
    EXPECT_TRUE(h.apply(message::CopyCell{4, 4}).empty());
}

}  // namespace
}  // namespace quarn
