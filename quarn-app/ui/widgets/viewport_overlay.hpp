// The preview's 3-D viewport on screen: draws the last frame of its Viewport, renders a new one
// on the next paint while the Viewport is dirty, and turns the view keys (B, W, M, G, R, N without
// modifiers), the wheel and mouse drags over it into viewport messages. A drag that starts over
// the viewport follows the mouse anywhere until the button is released; a press outside is never
// taken for one. Rendered frames come back as FrameReady messages, so the state changes only in
// App::update.
#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include "quarn-app/message.hpp"
#include "quarn-viewport/viewport.hpp"

namespace quarn::ui {

class ViewportOverlay : public QWidget {
public:
    using Post = std::function<void(Message)>;

    ViewportOverlay(Post post, QWidget* parent = nullptr);

    // The viewport to show and drive; none while there is no GPU. Asks for a paint when a new
    // frame is due and reports new bounds. Hiding the widget forgets the viewport.
    void set_viewport(Viewport* viewport);

    // The widget's rectangle in its window, as the viewport's bounds hold it.
    ViewportBounds window_bounds() const;

    // Posts the message of a view key; false for keys that are not the viewport's.
    bool key(const QKeyEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void publish(ViewportMessage message);
    void report_bounds();
    // Renders when the viewport is dirty and posts the frame; the image to draw.
    const QImage* render_if_dirty();

    Post post_;
    Viewport* viewport_ = nullptr;
    std::optional<MouseButton> button_;
    QPointF last_position_;
    std::optional<ViewportBounds> reported_;
    QObject* key_source_ = nullptr;
    // The drawn frame wraps the pixels of `frame_`, which keeps them alive.
    FrameHandle frame_;
    QImage image_;
};

}  // namespace quarn::ui
