// The shell's styles on Qt: colours as QColor, the theme as the application's palette, boxes
// painted by hand, and the Qt style sheets that give stock widgets (buttons, the search box, scroll bars, progress bars, checkboxes, pick lists,
// sliders) their look in each status.
#pragma once

#include <cstdint>
#include <functional>

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QString>

#include "quarn-app/shell_styles.hpp"

class QApplication;
class QPainter;
class QRectF;

namespace quarn::ui {

QColor to_qt(style::Colour colour);

// The theme every window shares, with the shades Qt asks of a palette.
QPalette theme_palette();

// The look of the whole program: Fusion with the theme palette, the shell's font and the
// tooltips' sheet. Tooltips are windows of their own, which only the application's sheet reaches.
void apply_theme(QApplication& application);

// Background and border of `box` over `bounds`, snapped to whole pixels.
void paint_box(QPainter& painter, const QRectF& bounds, const style::Box& box);

// A sheet for the widgets `selector` picks: the box's colours, border and corners.
QString box_sheet(const QString& selector, const style::Box& box);

// A sheet for QPushButtons with the look of each status, and `padding` (top, right, bottom, left).
QString button_sheet(const std::function<style::Box(style::Status)>& look, QMargins padding = {});

// The search box's look. A read-only field looks disabled unless `read_only` says it keeps the
// active look (a field whose text changes only through a button).
enum class ReadOnlyLook : std::uint8_t { Disabled, Active };
QString search_input_sheet(ReadOnlyLook read_only = ReadOnlyLook::Disabled);
QString progress_bar_sheet();
QString scrollbar_sheet();
QString checkbox_sheet();
QString pick_list_sheet();
QString slider_sheet();
// The popup menus: separators that stand out from the menu's background.
QString menu_sheet();
QString tooltip_sheet();

}  // namespace quarn::ui
