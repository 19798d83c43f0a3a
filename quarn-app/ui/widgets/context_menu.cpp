/*
 * Turns a tree of menu entries into a QMenu whose chosen item posts that entry's message. fill
 * walks the entries recursively; build_menu adds the style and delete-on-close; popup_menu shows
 * the result without blocking.
 */
#include "quarn-app/ui/widgets/context_menu.hpp"

#include <QMenu>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

namespace {

void fill(QMenu& menu, const std::vector<MenuEntry>& entries, const std::function<void(Message)>& post) {
    for (const auto& entry : entries) {
        switch (menu_entry_kind(entry)) {
            case MenuEntryKind::Separator: menu.addSeparator(); break;
            case MenuEntryKind::Item:
                // The message is copied into the slot, so the entries vector may go away once the
                // menu is built; passing the menu as context ends the connection with the menu.
                menu.addAction(to_qt(entry.label), &menu, [post, message = *entry.message] { post(message); });
                break;
            case MenuEntryKind::Submenu: fill(*menu.addMenu(to_qt(entry.label)), entry.children, post); break;
            case MenuEntryKind::Disabled: menu.addAction(to_qt(entry.label))->setEnabled(false); break;
        }
    }
}

}  // namespace

QMenu* build_menu(const std::vector<MenuEntry>& entries, const std::function<void(Message)>& post, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(menu_sheet());
    fill(*menu, entries, post);
    return menu;
}

QMenu* popup_menu(const std::vector<MenuEntry>& entries, const std::function<void(Message)>& post, QWidget* parent,
                  QPoint where) {
    auto* menu = build_menu(entries, post, parent);
    menu->popup(where);
    return menu;
}

}  // namespace quarn::ui
