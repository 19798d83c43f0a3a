// Context menus as data: entries with labels, submenus and the message a choice sends. The asset
// list builds one per row; quarn-app/ui shows it as a popup at the cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn-app/app_description.hpp"
#include "quarn-app/message.hpp"

namespace quarn {

struct MenuEntry {
    std::string label;  // empty: a separator (when there is no message)
    std::vector<MenuEntry> children;
    std::optional<Message> message;
};

enum class MenuEntryKind : std::uint8_t { Separator, Item, Submenu, Disabled };

// A separator has neither label nor message; an entry with a message can be chosen; a labelled
// entry without one is a submenu when it has children, else greyed.
MenuEntryKind menu_entry_kind(const MenuEntry& entry);

// The messages of the entries that can be chosen, numbered across submenus in the order shown.
std::vector<Message> menu_choices(const std::vector<MenuEntry>& entries);

// The menu of row `row` of the asset list: Export (greyed while exporting), Preview with Asset and
// Asset (Raw), and Copy with one entry per column.
std::vector<MenuEntry> asset_row_menu(const AppDescription& description, std::uint64_t row);

}  // namespace quarn
