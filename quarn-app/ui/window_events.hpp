// The window-event listener: turns the Qt events of a top-level window that no widget consumed
// (keys, the window opening and closing, dropped files) into WindowEvent messages with the
// window's id. Modifier changes are watched application-wide, since a focused text field takes
// the key events of Shift, Ctrl and Alt too.
#pragma once

#include <functional>
#include <optional>

#include <QObject>

#include "quarn-app/message.hpp"

class QDropEvent;
class QKeyEvent;

namespace quarn::ui {

// The key as the shell matches it: named keys by name, others as their lower-case text without
// modifiers. None for keys the shell never looks at.
std::optional<UiEvent> key_event(const QKeyEvent& event, bool pressed);

// Accepts a drag or drop of files as a copy, or as a link when the source offers no copy; never as
// a move, which would tell the source to delete the user's files. Refuses anything else. Whether
// it accepted.
bool take_as_copy(QDropEvent& event);

// Shell modifier bits of Qt's.
std::uint32_t modifier_bits(Qt::KeyboardModifiers modifiers);

// Installed on a top-level window: reports its opening, closing, uncaptured keys and drops.
class WindowEventListener : public QObject {
public:
    WindowEventListener(WindowId window, std::function<void(Message)> post, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowId window_;
    std::function<void(Message)> post_;
    bool opened_ = false;
};

// Installed on the application: reports each change of the held modifiers to `window`.
class ModifierWatcher : public QObject {
public:
    ModifierWatcher(WindowId window, std::function<void(Message)> post, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowId window_;
    std::function<void(Message)> post_;
    std::uint32_t last_ = 0;
};

}  // namespace quarn::ui
