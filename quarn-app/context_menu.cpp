/*
 * Builds and reads context menus held as data: classifies entries, flattens the choosable messages
 * in display order, and assembles the asset list's per-row menu from the description's columns and
 * export state.
 */
#include "quarn-app/context_menu.hpp"

namespace quarn {

MenuEntryKind menu_entry_kind(const MenuEntry& entry) {
    if (entry.label.empty() && !entry.message) return MenuEntryKind::Separator;
    // A message wins over children, so an entry with both is an Item whose children are never
    // offered by menu_choices.
    if (entry.message) return MenuEntryKind::Item;
    return entry.children.empty() ? MenuEntryKind::Disabled : MenuEntryKind::Submenu;
}

std::vector<Message> menu_choices(const std::vector<MenuEntry>& entries) {
    std::vector<Message> choices;
    for (const auto& entry : entries) {
        switch (menu_entry_kind(entry)) {
            case MenuEntryKind::Item: choices.push_back(*entry.message); break;
            case MenuEntryKind::Submenu:
                // Recursion keeps the order shown: in a row menu with no export running, choice 0
                // is Export, 1 and 2 the two Preview entries, then one per column; separators and
                // Disabled entries add nothing.
                for (auto& choice : menu_choices(entry.children)) choices.push_back(std::move(choice));
                break;
            default: break;
        }
    }
    return choices;
}

std::vector<MenuEntry> asset_row_menu(const AppDescription& description, std::uint64_t row) {
    std::vector<MenuEntry> copy;
    for (std::uint64_t column = 0; column < description.columns.size(); ++column) {
        copy.push_back({description.columns[column].title, {}, Message{message::CopyCell{row, column}}});
    }
    std::optional<Message> export_asset;
    // While exporting, Export keeps its label but has no message, so it becomes Disabled.
    if (!description.exporting) {
        export_asset = message::ExportAsset{row};
    }
    // The default entries have no label and no message, so they are separators.
    return {
        {"Export", {}, std::move(export_asset)},
        {},
        {"Preview",
         {{"Asset", {}, Message{message::PreviewAsset{row, false}}},
          {"Asset (Raw)", {}, Message{message::PreviewAsset{row, true}}}},
         {}},
        {},
        {"Copy", std::move(copy), {}},
    };
}

}  // namespace quarn
