// Shows a context menu built as data (quarn-app/context_menu.hpp) as a popup at a screen point,
// without a nested event loop: the popup returns at once and a choice posts its message.
#pragma once

#include <functional>
#include <vector>

#include <QPoint>

#include "quarn-app/context_menu.hpp"

class QMenu;
class QWidget;

namespace quarn::ui {

// The popup menu of `entries`, owned by `parent` and deleted when it closes.
QMenu* build_menu(const std::vector<MenuEntry>& entries, const std::function<void(Message)>& post, QWidget* parent);

// Builds the menu and pops it up at `where`; returns it (for tests).
QMenu* popup_menu(const std::vector<MenuEntry>& entries, const std::function<void(Message)>& post, QWidget* parent,
                  QPoint where);

}  // namespace quarn::ui
