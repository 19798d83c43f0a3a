/*
 * Maps a column's sort marker to an arrow glyph and draws every glyph as vector shapes on a
 * QPainter, so no icon font is needed. Each glyph is laid out in a 12 by 12 design square that is
 * scaled and centred into the caller's box. paint_glyph saves the painter first and restores it
 * last, so the caller's transform, pen and brush are left as they were.
 */
#include "quarn-app/ui/styles/icon_glyphs.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

namespace quarn::ui {

std::optional<Glyph> sort_glyph(std::uint8_t marker) {
    if (marker == 1) return Glyph::SortAscending;
    if (marker == 2) return Glyph::SortDescending;
    return std::nullopt;
}

void paint_glyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour) {
    // Drawn in a 12 x 12 design square scaled to the box.
    const double side = std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center() - QPointF(side / 2, side / 2));
    painter.scale(side / 12.0, side / 12.0);
    // The width is in design units and grows with the scale, so a 24 px side strokes 3 px lines.
    const QPen line(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(line);
    // No brush, so the stroked outlines (rectangles, hexagon, ellipse) stay hollow.
    painter.setBrush(Qt::NoBrush);
    // There is no default case: a value outside the enumerators draws nothing but still restores
    // the painter.
    switch (glyph) {
        case Glyph::SortAscending:
        case Glyph::SortDescending: {
            const bool up = glyph == Glyph::SortAscending;
            QPainterPath arrow;
            // The ascending triangle has its apex at (6, 2) and its base on y = 9. The descending
            // one mirrors it, with the apex at (6, 10) and the base on y = 3.
            arrow.moveTo(6, up ? 2 : 10);
            arrow.lineTo(11, up ? 9 : 3);
            arrow.lineTo(1, up ? 9 : 3);
            arrow.closeSubpath();
            // Only the arrows are filled without an outline; every other glyph is stroked with the
            // round-capped pen.
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawPath(arrow);
            break;
        }
        case Glyph::Close:
            painter.drawLine(QPointF(2, 2), QPointF(10, 10));
            painter.drawLine(QPointF(10, 2), QPointF(2, 10));
            break;
        case Glyph::Check:
            painter.drawPolyline(QPolygonF({QPointF(1.5, 6.5), QPointF(4.5, 9.5), QPointF(10.5, 2.5)}));
            break;
        case Glyph::PopOut:
            // An open frame that leaves the top-right corner free, with a diagonal arrow leaving
            // through the gap.
            painter.drawPolyline(
                QPolygonF({QPointF(5, 2), QPointF(1.5, 2), QPointF(1.5, 10.5), QPointF(10, 10.5), QPointF(10, 7)}));
            painter.drawLine(QPointF(5.5, 6.5), QPointF(10.5, 1.5));
            painter.drawPolyline(QPolygonF({QPointF(7, 1.5), QPointF(10.5, 1.5), QPointF(10.5, 5)}));
            break;
        case Glyph::TextTab:
            painter.drawRect(QRectF(2, 1, 8, 10));
            for (double y : {4.0, 6.0, 8.0}) painter.drawLine(QPointF(4, y), QPointF(8, y));
            break;
        case Glyph::ViewportTab:
            // A hexagon outline with three inner strokes meeting at (6, 6), which draws an
            // isometric box.
            painter.drawPolygon(QPolygonF(
                {QPointF(6, 1), QPointF(11, 3.5), QPointF(11, 8.5), QPointF(6, 11), QPointF(1, 8.5), QPointF(1, 3.5)}));
            painter.drawPolyline(QPolygonF({QPointF(1, 3.5), QPointF(6, 6), QPointF(11, 3.5)}));
            painter.drawLine(QPointF(6, 6), QPointF(6, 11));
            break;
        case Glyph::BinaryTab:
            // A square frame holding a vertical stroke at x = 4 beside a narrow ellipse.
            painter.drawRect(QRectF(1, 1, 10, 10));
            painter.drawLine(QPointF(4, 3.5), QPointF(4, 8.5));
            painter.drawEllipse(QRectF(6, 3.5, 2.5, 5));
            break;
    }
    painter.restore();
}

}  // namespace quarn::ui
