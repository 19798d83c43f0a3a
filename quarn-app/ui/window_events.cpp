/*
 * Turns a window's Qt events into UiEvent messages tagged with its WindowId. WindowEventListener,
 * installed as an event filter, reports the first show, each close, translated keys and dropped
 * local files, and consumes the events it handles. ModifierWatcher reads the modifiers carried by
 * input events and posts them only when they change.
 */
#include "quarn-app/ui/window_events.hpp"

#include <utility>

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "quarn-app/ui/qt_text.hpp"

namespace quarn::ui {

std::optional<UiEvent> key_event(const QKeyEvent& event, bool pressed) {
    UiEvent result;
    result.kind = pressed ? UiEvent::Kind::KeyPressed : UiEvent::Kind::KeyReleased;
    switch (event.key()) {
        case Qt::Key_Up: result.key = Key::ArrowUp; return result;
        case Qt::Key_Down: result.key = Key::ArrowDown; return result;
        case Qt::Key_Left: result.key = Key::ArrowLeft; return result;
        case Qt::Key_Right: result.key = Key::ArrowRight; return result;
        case Qt::Key_PageUp: result.key = Key::PageUp; return result;
        case Qt::Key_PageDown: result.key = Key::PageDown; return result;
        case Qt::Key_Home: result.key = Key::Home; return result;
        case Qt::Key_End: result.key = Key::End; return result;
        default: break;
    }
    // Letters by their key code, not their text: with Ctrl held the text is a control character.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
        result.key = Key::Character;
        // Key_C becomes "c" whether or not Shift or Ctrl is held.
        result.character = std::string(1, char('a' + (event.key() - Qt::Key_A)));
        return result;
    }
    // Other keys go by their lowercased text; an empty text, or one starting with a control
    // character, yields nothing, and the filter then lets the key pass.
    const auto text = from_qt(event.text().toLower());
    if (text.empty() || static_cast<unsigned char>(text.front()) < 0x20) {
        return std::nullopt;
    }
    result.key = Key::Character;
    result.character = text;
    return result;
}

bool take_as_copy(QDropEvent& event) {
    const Qt::DropActions offered = event.possibleActions();
    // A drop is taken only when it carries URLs and offers a copy or link action; copy is
    // preferred when both are offered.
    if (!event.mimeData()->hasUrls() || !(offered & (Qt::CopyAction | Qt::LinkAction))) {
        event.ignore();
        return false;
    }
    event.setDropAction(offered & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction);
    event.accept();
    return true;
}

// Only Shift, Ctrl and Alt are mapped; Meta leaves no bit.
std::uint32_t modifier_bits(Qt::KeyboardModifiers modifiers) {
    std::uint32_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= MODIFIER_SHIFT;
    if (modifiers & Qt::ControlModifier) bits |= MODIFIER_CTRL;
    if (modifiers & Qt::AltModifier) bits |= MODIFIER_ALT;
    return bits;
}

WindowEventListener::WindowEventListener(WindowId window, std::function<void(Message)> post, QObject* parent)
    : QObject(parent), window_(window), post_(std::move(post)) {}

bool WindowEventListener::eventFilter(QObject* watched, QEvent* event) {
    auto send = [&](UiEvent ui_event) { post_(message::WindowEvent{std::move(ui_event), window_}); };
    switch (event->type()) {
        case QEvent::Show:
            // Opened is posted on the first show only, so showing again after a hide posts
            // nothing, while every Close posts Closed.
            if (!opened_) {
                opened_ = true;
                send(UiEvent::window(UiEvent::Kind::Opened));
            }
            break;
        case QEvent::Close: send(UiEvent::window(UiEvent::Kind::Closed)); break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // The window itself receives only the keys its focused widget left alone.
            auto* key = static_cast<QKeyEvent*>(event);
            if (auto ui_event = key_event(*key, event->type() == QEvent::KeyPress)) {
                send(std::move(*ui_event));
                // A translated key is consumed; a key that key_event rejects goes on to the
                // window's normal handling.
                return true;
            }
            break;
        }
        case QEvent::DragEnter:
        // Drag events are consumed either way; the accept or ignore set by take_as_copy decides
        // whether the drag may drop here.
        case QEvent::DragMove: take_as_copy(*static_cast<QDropEvent*>(event)); return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (take_as_copy(*drop)) {
                for (const auto& url : drop->mimeData()->urls()) {
                    // Each local file becomes its own dropped event; other URLs are skipped, and
                    // the drop is consumed even when refused.
                    if (url.isLocalFile()) {
                        send(UiEvent::dropped(path_from_qt(url.toLocalFile())));
                    }
                }
            }
            return true;
        }
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

ModifierWatcher::ModifierWatcher(WindowId window, std::function<void(Message)> post, QObject* parent)
    : QObject(parent), window_(window), post_(std::move(post)) {}

bool ModifierWatcher::eventFilter(QObject* watched, QEvent* event) {
    std::optional<Qt::KeyboardModifiers> held;
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        // All five event types are QInputEvents, which carry the modifiers held at the event.
        case QEvent::Wheel: held = static_cast<QInputEvent*>(event)->modifiers(); break;
        default: break;
    }
    if (held) {
        const auto bits = modifier_bits(*held);
        // Only a change is posted: with Ctrl held across several clicks, at most the first click
        // posts. The event always continues to its target.
        if (bits != last_) {
            last_ = bits;
            post_(message::WindowEvent{UiEvent::modifiers_changed(bits), window_});
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quarn::ui
