/*
 * Paints a widget with a style::Box through paint_box; a box with a text colour also sets the
 * palette's WindowText, so text drawn with the palette takes that colour.
 */
#include "quarn-app/ui/widgets/styled_box.hpp"

#include <QPainter>

#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

StyledBox::StyledBox(const style::Box& box, QWidget* parent) : QWidget(parent), box_(box) {
    if (box_.text) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, to_qt(*box_.text));
        setPalette(palette);
    }
}

void StyledBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_box(painter, rect(), box_);
}

}  // namespace quarn::ui
