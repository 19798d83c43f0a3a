/*
 * Checks the context menu built for one asset row and the rule that decides how a menu entry is
 * drawn. A recursive helper flattens the menu into an outline string. The clickable entries are
 * read back in order through menu_choices. Together these cover both the visible labels and the
 * messages behind them.
 */
#include <gtest/gtest.h>

#include "quarn-app/context_menu.hpp"
#include "quarn-app/tests/fake_asset_manager.hpp"

namespace quarn {
namespace {

// Labels of a menu tree with their kinds, depth-first: "Label:kind" with submenus in brackets.
std::string outline(const std::vector<MenuEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        switch (menu_entry_kind(entry)) {
            case MenuEntryKind::Separator: text += "| "; break;
            case MenuEntryKind::Item: text += entry.label + " "; break;
            case MenuEntryKind::Disabled: text += "(" + entry.label + ") "; break;
            // Submenus recurse, so each nested level's labels appear inside its brackets in order.
            case MenuEntryKind::Submenu: text += entry.label + "[ " + outline(entry.children) + "] "; break;
        }
    }
    return text;
}

TEST(ContextMenu, AssetRowMenuGreysExportWhileExportingAndNumbersChoicesAcrossSubmenus) {
    auto description = ombrel_description(std::make_shared<testing::FakeAssetManager>(10));
    const struct {
        bool exporting;
        std::string outline;
        std::size_t first_preview;  // the position of "Asset" among the choices
    } cases[] = {
        {false, "Export | Preview[ Asset Asset (Raw) ] | Copy[ Name Type Status Info ] ", 1},
        {true, "(Export) | Preview[ Asset Asset (Raw) ] | Copy[ Name Type Status Info ] ", 0},
    };
    for (const auto& c : cases) {
        description.exporting = c.exporting;
        // Row 7 must reach every message built for this menu.
        const auto menu = asset_row_menu(description, 7);
        EXPECT_EQ(outline(menu), c.outline);
        const auto choices = menu_choices(menu);
        // A greyed Export yields no choice, so the choices are the optional Export, the two
        // previews and one Copy per column. With the four columns shown that is 1 + 2 + 4 = 7
        // while idle and 6 while exporting.
        ASSERT_EQ(choices.size(), c.first_preview + 2 + description.columns.size());
        const auto& preview = std::get<message::PreviewAsset>(choices[c.first_preview]);
        EXPECT_EQ(preview.row, 7u);
        EXPECT_FALSE(preview.raw);
        EXPECT_TRUE(std::get<message::PreviewAsset>(choices[c.first_preview + 1]).raw);
        const auto& copy = std::get<message::CopyCell>(choices.back());
        EXPECT_EQ(copy.row, 7u);
        // The Copy entries follow the column order, so the last choice copies the last column,
        // index 3 here.
        EXPECT_EQ(copy.column, description.columns.size() - 1);
    }
}

// The cases show the order of the rule: a message makes an Item, even with an empty label or with
// children. Without a message, an empty label is a Separator, children make a Submenu and a bare
// label is Disabled.
TEST(ContextMenu, EntryKindsFollowLabelMessageAndChildren) {
    const MenuEntry child{"child", {}, Message{message::Nothing{}}};
    const struct {
        MenuEntry entry;
        MenuEntryKind kind;
    } cases[] = {
        {{"", {child}, {}}, MenuEntryKind::Separator},
        {{"", {}, Message{message::Nothing{}}}, MenuEntryKind::Item},
        {{"a", {child}, Message{message::Nothing{}}}, MenuEntryKind::Item},
        {{"a", {child}, {}}, MenuEntryKind::Submenu},
        {{"a", {}, {}}, MenuEntryKind::Disabled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(menu_entry_kind(c.entry), c.kind) << c.entry.label;
    }
}

}  // namespace
}  // namespace quarn
