// The shell's fixed colours and the program's palette as Qt colours.
#pragma once

#include <QColor>
#include <QPalette>

namespace quarn::ui::colours {

inline QColor grey(double level, double alpha = 1.0) { return QColor::fromRgbF(level, level, level, alpha); }

inline const QColor BLUE = QColor::fromRgbF(0.152941, 0.607843, 0.831373);
inline const QColor LIGHT_BLUE = QColor::fromRgbF(0.364706, 0.705882, 0.873529);
inline const QColor DARK_BLUE = QColor::fromRgbF(0.114706, 0.455882, 0.623529);
inline const QColor WHITE = QColor::fromRgbF(1, 1, 1);
inline const QColor LIGHT_GREY = grey(0.75);
inline const QColor PINK = QColor::fromRgbF(0.925490, 0.203922, 0.792157);
inline const QColor GOLD = QColor::fromRgbF(0.831373, 0.686275, 0.215686);
inline const QColor ROW_ODD = grey(0.09);
inline const QColor ROW_EVEN = grey(0.113333);
inline const QColor HEADER = grey(0.16);
inline const QColor WINDOW = grey(0.0666667);

// The theme every window shares: the six palette colours.
QPalette theme_palette();

}  // namespace quarn::ui::colours
