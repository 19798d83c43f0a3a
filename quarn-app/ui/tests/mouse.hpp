// Mouse events delivered as the window system would: a press goes to the widget under the point,
// and moves and the release go to the widget that took the press.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace quarn::testing {

class Mouse {
public:
    explicit Mouse(QWidget& window) : window_(window) {}

    QWidget* press(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        grabber_ = window_.childAt(point);
        if (!grabber_) grabber_ = &window_;
        buttons_ |= button;
        send(QEvent::MouseButtonPress, point, button);
        return grabber_;
    }
    void move(QPoint point) { send(QEvent::MouseMove, point, Qt::NoButton); }
    void release(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        buttons_ &= ~button;
        send(QEvent::MouseButtonRelease, point, button);
    }

private:
    void send(QEvent::Type type, QPoint point, Qt::MouseButton button) {
        QWidget* target = grabber_ ? grabber_ : &window_;
        const QPointF local = target->mapFrom(&window_, QPointF(point));
        QMouseEvent event(type, local, QPointF(point), window_.mapToGlobal(QPointF(point)), button, buttons_,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    QWidget& window_;
    QWidget* grabber_ = nullptr;
    Qt::MouseButtons buttons_;
};

}  // namespace quarn::testing
