/*
 * Reports the resizing of one column from a widget that is GRAB_MARGIN wider than the painted bar
 * on each side, so place_bar positions the widget by the bar's left edge. A left press starts a
 * drag and posts ColumnResizeStarted. Each move during the drag posts the x change since the
 * previous event, and the left release posts ColumnResizeEnded. The resize cursor shows while the
 * widget is hovered or dragging.
 */
#include "quarn-app/ui/widgets/column_divider.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

ColumnDivider::ColumnDivider(std::uint64_t column, Post post, QWidget* parent)
    : QWidget(parent), column_(column), post_(std::move(post)) {
    setFixedSize(WIDTH + 2 * GRAB_MARGIN, HEIGHT);
    setMouseTracking(true);
}

void ColumnDivider::place_bar(int x, int y) { move(x - GRAB_MARGIN, y); }

void ColumnDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_box(painter, QRectF(GRAB_MARGIN, 0, WIDTH, HEIGHT), style::COLUMN_DIVIDER);
}

void ColumnDivider::set_hovered(bool hovered) {
    if (hovered != hovered_) {
        hovered_ = hovered;
        update_cursor();
        update();
    }
}

void ColumnDivider::update_cursor() {
    if (dragging_ || hovered_) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
}

void ColumnDivider::enterEvent(QEnterEvent*) { set_hovered(true); }
void ColumnDivider::leaveEvent(QEvent*) { set_hovered(false); }

void ColumnDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    dragging_ = true;
    // Window coordinates: the divider itself moves as the column grows.
    drag_x_ = event->scenePosition().x();
    update_cursor();
    post_(list::ColumnResizeStarted{column_});
}

void ColumnDivider::mouseMoveEvent(QMouseEvent* event) {
    // During a drag, moves arrive even from outside the widget, so the hover is recomputed here
    // from the position.
    set_hovered(rect().contains(event->position().toPoint()));
    if (!dragging_) {
        return;
    }
    const double x = event->scenePosition().x();
    const double delta = x - drag_x_;
    drag_x_ = x;
    post_(list::ColumnResized{column_, float(delta)});
}

void ColumnDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    dragging_ = false;
    update_cursor();
    post_(list::ColumnResizeEnded{column_});
}

}  // namespace quarn::ui
