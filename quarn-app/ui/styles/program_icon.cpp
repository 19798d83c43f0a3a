/*
 * Paints the program's umbrella icon with QPainter at five pixel sizes and gathers them into one
 * QIcon. The icon is built on the first call and kept for the rest of the run.
 */
#include "quarn-app/ui/styles/program_icon.hpp"

#include <QPainter>
#include <QPixmap>

#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

namespace {

QPixmap paint_icon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 64-unit grid. At 16 px, unit is 0.25, so the 12-unit corner radius
    // becomes 3 px.
    const double unit = size / 64.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(to_qt(style::GREY_067));
    painter.drawRoundedRect(QRectF(0, 0, size, size), 12 * unit, 12 * unit);
    // An umbrella: a blue canopy over a gold handle.
    painter.setBrush(to_qt(style::BLUE));
    // Qt angles are in sixteenths of a degree. 0 to 180*16 is the upper half of the ellipse, which
    // forms the canopy.
    painter.drawPie(QRectF(8 * unit, 12 * unit, 48 * unit, 44 * unit), 0, 180 * 16);
    painter.setPen(QPen(to_qt(style::GOLD), 4 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(32 * unit, 34 * unit), QPointF(32 * unit, 50 * unit));
    painter.drawArc(QRectF(24 * unit, 44 * unit, 8 * unit, 10 * unit), 180 * 16, 180 * 16);
    return pixmap;
}

}  // namespace

const QIcon& program_icon() {
    // A function-local static is initialised only once, even with concurrent callers, so the
    // returned reference stays valid for the whole run.
    static const QIcon icon = [] {
        QIcon result;
        for (int size : {16, 32, 48, 64, 128}) {
            result.addPixmap(paint_icon(size));
        }
        return result;
    }();
    return icon;
}

}  // namespace quarn::ui
