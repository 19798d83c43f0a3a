/*
 * Applies the checkbox style sheet at construction. Each paint lets QCheckBox draw the styled box
 * first, then, only when the box is checked, draws the Check glyph inside the indicator rectangle
 * inset by MARK_INSET on every side, in the check colour for the enabled or disabled status.
 */
#include "quarn-app/ui/widgets/check_box.hpp"

#include <QPainter>
#include <QStyleOptionButton>

#include "quarn-app/ui/styles/icon_glyphs.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

namespace {

// Room between the box's edge and the mark.
constexpr int MARK_INSET = 3;

}  // namespace

CheckBox::CheckBox(const QString& label, QWidget* parent) : QCheckBox(label, parent) {
    setStyleSheet(checkbox_sheet());
}

void CheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (!isChecked()) {
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    const auto status = isEnabled() ? style::Status::Active : style::Status::Disabled;
    QPainter painter(this);
    paint_glyph(painter, Glyph::Check, box.adjusted(MARK_INSET, MARK_INSET, -MARK_INSET, -MARK_INSET),
                to_qt(style::checkbox(status).check));
}

}  // namespace quarn::ui
