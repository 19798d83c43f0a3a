#include "quarn-app/ui/widgets/viewport_overlay.hpp"

#include <chrono>
#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

namespace {

namespace vm = viewport_message;

bool same(const ViewportBounds& a, const ViewportBounds& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::optional<MouseButton> mouse_button(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return std::nullopt;
    }
}

std::uint8_t drag_modifiers(Qt::KeyboardModifiers modifiers) {
    std::uint8_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= SHIFT;
    if (modifiers & Qt::ControlModifier) bits |= CTRL;
    if (modifiers & Qt::AltModifier) bits |= ALT;
    return bits;
}

std::optional<ViewportMessage> key_message(int key) {
    switch (key) {
        case Qt::Key_B: return vm::ToggleBones{};
        case Qt::Key_W: return vm::ToggleWireframe{};
        case Qt::Key_M: return vm::ToggleShaded{};
        case Qt::Key_G: return vm::ToggleGrid{};
        case Qt::Key_R: return vm::ResetView{};
        case Qt::Key_N: return vm::CycleImage{};
        default: return std::nullopt;
    }
}

}  // namespace

ViewportOverlay::ViewportOverlay(Post post, QWidget* parent) : QWidget(parent), post_(std::move(post)) {
    setMouseTracking(true);  // plain moves over the viewport are reported too
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ViewportBounds ViewportOverlay::window_bounds() const {
    const QPointF origin = mapTo(window(), QPointF(0.0, 0.0));
    return {float(origin.x()), float(origin.y()), float(width()), float(height())};
}

void ViewportOverlay::set_viewport(Viewport* viewport) {
    if (viewport != viewport_) {
        viewport_ = viewport;
        button_.reset();
    }
    // Called after every drained batch of messages, so any bounds sent before have been taken.
    reported_.reset();
    if (!viewport_) {
        frame_.reset();
        image_ = QImage();
        update();
        return;
    }
    report_bounds();
    if (viewport_->dirty_since || viewport_->frame != frame_) {
        update();
    }
}

// g++ 12 takes the move of the nested message variants for a read of an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void ViewportOverlay::publish(ViewportMessage message) {
    post_(
        message::PreviewHost{main_window::Content{component::Preview{preview_message::Viewport{std::move(message)}}}});
}
#pragma GCC diagnostic pop

void ViewportOverlay::report_bounds() {
    if (!viewport_ || !isVisible()) {
        return;
    }
    const ViewportBounds bounds = window_bounds();
    if (same(bounds, viewport_->bounds)) {
        reported_.reset();
        return;
    }
    // Sent once until the viewport has taken it.
    if (reported_ && same(*reported_, bounds)) {
        return;
    }
    reported_ = bounds;
    publish(vm::Resize{bounds.x, bounds.y, bounds.width, bounds.height});
    update();
}

const QImage* ViewportOverlay::render_if_dirty() {
    if (!viewport_) {
        return nullptr;
    }
    // A size not yet taken by the viewport would render at the old one.
    if (viewport_->dirty_since && same(window_bounds(), viewport_->bounds)) {
        const ViewportTime now = std::chrono::steady_clock::now();
        ViewportFrame frame = viewport_->renderer.render();
        const bool complete =
            frame.width > 0 && frame.height > 0 && frame.pixels.size() == std::size_t{frame.width} * frame.height * 4;
        // A failed frame is not published: the viewport stays dirty and the next paint tries again.
        if (complete) {
            auto handle = std::make_shared<const ViewportFrame>(std::move(frame));
            publish(vm::FrameReady{handle, now});
            frame_ = std::move(handle);
            image_ = QImage(frame_->pixels.data(), int(frame_->width), int(frame_->height), int(frame_->width) * 4,
                            QImage::Format_RGBA8888);
            return &image_;
        }
    }
    if (viewport_->frame != frame_) {
        frame_ = viewport_->frame;
        image_ = frame_ ? QImage(frame_->pixels.data(), int(frame_->width), int(frame_->height), int(frame_->width) * 4,
                                 QImage::Format_RGBA8888)
                        : QImage();
    }
    return image_.isNull() ? nullptr : &image_;
}

void ViewportOverlay::paintEvent(QPaintEvent* event) {
    const auto shown = frame_;
    QPainter painter(this);
    painter.fillRect(rect(), to_qt(style::GREY_067));
    if (const QImage* image = render_if_dirty()) {
        painter.drawImage(QRect(rect()), *image);
    }
    // A panel over the viewport repaints only its own area; a new frame drawn there must reach
    // the rest of the widget too, and nothing else would ask for it once the viewport is clean.
    if (frame_ != shown && !(QRegion(rect()) - event->region()).isEmpty()) {
        update();
    }
}

void ViewportOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    report_bounds();
}

void ViewportOverlay::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    report_bounds();
}

void ViewportOverlay::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A closed preview takes its viewport with it; the next refresh hands over the current one.
    viewport_ = nullptr;
    button_.reset();
}

void ViewportOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys no focused widget took reach the window; the view keys are taken there.
    if (key_source_ != window()) {
        if (key_source_) key_source_->removeEventFilter(this);
        key_source_ = window();
        key_source_->installEventFilter(this);
    }
    report_bounds();
}

bool ViewportOverlay::key(const QKeyEvent& event) {
    if (!viewport_ || !isVisible()) {
        return false;
    }
    constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.modifiers() & held) {
        return false;
    }
    auto message = key_message(event.key());
    if (!message) {
        return false;
    }
    publish(std::move(*message));
    return true;
}

void ViewportOverlay::keyPressEvent(QKeyEvent* event) {
    if (key(*event)) {
        event->accept();
        return;
    }
    event->ignore();
}

bool ViewportOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The window's own listener still sees the key.
    if (watched == key_source_ && event->type() == QEvent::KeyPress) {
        key(*static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void ViewportOverlay::mousePressEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) {
        button_ = mouse_button(event->button());
    }
}

void ViewportOverlay::mouseReleaseEvent(QMouseEvent*) { button_.reset(); }

void ViewportOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!viewport_) {
        return;
    }
    if (!button_ && !rect().contains(event->position().toPoint())) {
        return;
    }
    const QPointF position = event->scenePosition();
    const QPointF delta = last_position_ - position;
    publish(vm::Drag{button_, float(delta.x()), float(delta.y()), drag_modifiers(event->modifiers())});
    last_position_ = position;
}

void ViewportOverlay::wheelEvent(QWheelEvent* event) {
    if (!viewport_ || !rect().contains(event->position().toPoint())) {
        return;
    }
    // Lines for a wheel, pixels for a touchpad, as the system reports them.
    const float delta =
        event->pixelDelta().isNull() ? float(event->angleDelta().y()) / 120.0f : float(event->pixelDelta().y());
    publish(vm::Wheel{delta});
    event->accept();
}

}  // namespace quarn::ui
