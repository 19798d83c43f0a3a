/*
 * Turns the shell's style values (colours, borders, boxes and per-status looks) into Qt forms:
 * QColor, an application palette, hand-painted rounded boxes and style sheet text. The private
 * helpers css, border_rules and box_rules each render one value as declarations. The public
 * *_sheet functions join those declarations under selectors, with one rule per widget state, and
 * later rules win ties. apply_theme installs the style, palette, font and tooltip sheet on the
 * application. The other sheets are returned for callers to set on their widgets.
 */
#include "quarn-app/ui/styles/style_sheets.hpp"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace quarn::ui {

namespace {

using namespace style;

// The channels are fractions from 0 to 1, scaled to 0–255 and rounded; a red of 0.5 gives
// qRound(127.5) = 128. Alpha is written on the same 0–255 scale.
QString css(Colour colour) {
    return QString("rgba(%1, %2, %3, %4)")
        .arg(qRound(colour.red * 255))
        .arg(qRound(colour.green * 255))
        .arg(qRound(colour.blue * 255))
        .arg(qRound(colour.alpha * 255));
}

// One width and colour apply to all four sides, while each corner gets its own radius.
QString border_rules(const Border& border) {
    const auto& r = border.radius;
    return QString(
               "border: %1px solid %2; border-top-left-radius: %3px; border-top-right-radius: %4px; "
               "border-bottom-right-radius: %5px; border-bottom-left-radius: %6px;")
        .arg(border.width)
        .arg(css(border.colour))
        .arg(r.top_left)
        .arg(r.top_right)
        .arg(r.bottom_right)
        .arg(r.bottom_left);
}

QString box_rules(const Box& box) {
    QString rules = border_rules(box.border);
    // A box with no background is written as transparent so the rule always sets one. Text colour
    // is emitted only when the box has one.
    rules += " background: " + (box.background ? css(*box.background) : QString("transparent")) + ";";
    if (box.text) {
        rules += " color: " + css(*box.text) + ";";
    }
    return rules;
}

// Each corner is cut by a quadratic curve whose control point is the rectangle's own corner, so a
// radius of 0 gives a sharp corner. Radii are used exactly as given.
QPainterPath rounded(const QRectF& r, const Corners& c) {
    QPainterPath path;
    path.moveTo(r.left() + c.top_left, r.top());
    path.lineTo(r.right() - c.top_right, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + c.top_right));
    path.lineTo(r.right(), r.bottom() - c.bottom_right);
    path.quadTo(r.bottomRight(), QPointF(r.right() - c.bottom_right, r.bottom()));
    path.lineTo(r.left() + c.bottom_left, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - c.bottom_left));
    path.lineTo(r.left(), r.top() + c.top_left);
    path.quadTo(r.topLeft(), QPointF(r.left() + c.top_left, r.top()));
    path.closeSubpath();
    return path;
}

}  // namespace

QColor to_qt(Colour colour) { return QColor::fromRgbF(colour.red, colour.green, colour.blue, colour.alpha); }

// Only three text roles get a Disabled colour; the other roles use the same colour in every state.
// Selected text keeps the normal text colour on the primary highlight.
QPalette theme_palette() {
    QPalette palette;
    const QColor text = to_qt(THEME.text);
    const QColor disabled = to_qt(MID_GREY);
    palette.setColor(QPalette::Window, to_qt(THEME.background));
    palette.setColor(QPalette::Base, to_qt(GREY_113));
    palette.setColor(QPalette::AlternateBase, to_qt(GREY_090));
    palette.setColor(QPalette::Button, to_qt(GREY_160));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, to_qt(THEME.danger));
    palette.setColor(QPalette::Highlight, to_qt(THEME.primary));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, to_qt(THEME.primary));
    palette.setColor(QPalette::PlaceholderText, to_qt(LIGHT_GREY));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    return palette;
}

void apply_theme(QApplication& application) {
    // The style must be set before the palette, because QApplication::setStyle resets the
    // application palette.
    application.setStyle("Fusion");
    application.setPalette(theme_palette());
    QFont font("Sans Serif");
    font.setStyleHint(QFont::SansSerif);
    // A pixel size keeps text at 16 px whatever the screen's point-to-pixel ratio.
    font.setPixelSize(16);
    application.setFont(font);
    application.setStyleSheet(tooltip_sheet());
}

void paint_box(QPainter& painter, const QRectF& bounds, const Box& box) {
    // toRect rounds the bounds to whole pixels, so the edges of the fill and the border land on
    // pixel boundaries.
    const QRectF snapped = bounds.toRect();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& border = box.border;
    if (box.background) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(to_qt(*box.background));
        painter.drawPath(rounded(snapped, border.radius));
    }
    // The border is skipped when it has zero width or is fully transparent.
    if (border.width > 0 && border.colour.alpha > 0) {
        // A pen is centred on its path, so insetting by half the width keeps the whole stroke
        // inside the bounds. With width 2, the path is inset 1 px and the stroke's outer edge
        // meets the snapped edge.
        const double half = border.width / 2.0;
        painter.setPen(QPen(to_qt(border.colour), border.width));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(rounded(snapped.adjusted(half, half, -half, -half), border.radius));
    }
    painter.restore();
}

// For example, box_sheet("QFrame", box) gives "QFrame { border: …; …; background: …; }".
QString box_sheet(const QString& selector, const Box& box) { return selector + " { " + box_rules(box) + " }"; }

QString button_sheet(const std::function<Box(Status)>& look, QMargins padding) {
    // Padding goes only in the base rule. The state rules add to it for the same widget, so the
    // padding holds in every state.
    const QString pad = QString(" padding: %1px %2px %3px %4px;")
                            .arg(padding.top())
                            .arg(padding.right())
                            .arg(padding.bottom())
                            .arg(padding.left());
    // look is called once per status. Pressed comes after hover, so a pressed button under the
    // mouse shows the pressed look, and disabled comes last so it overrides both.
    return "QPushButton { " + box_rules(look(Status::Active)) + pad + " }\n" + "QPushButton:hover { " +
           box_rules(look(Status::Hovered)) + " }\n" + "QPushButton:pressed { " + box_rules(look(Status::Pressed)) +
           " }\n" + "QPushButton:disabled { " + box_rules(look(Status::Disabled)) + " }";
}

QString search_input_sheet(ReadOnlyLook read_only) {
    // Unlike the box helpers, the search input look always carries a background, a text colour and
    // a selection colour.
    auto rules = [](InputStatus status) {
        const auto look = search_input(status);
        return border_rules(look.border) + " background: " + css(look.background) + "; color: " + css(look.value) +
               "; selection-background-color: " + css(look.selection) + ";";
    };
    QString sheet = "QLineEdit { " + rules(InputStatus::Active) + " padding: 5px; }\n" + "QLineEdit:hover { " +
                    rules(InputStatus::Hovered) + " }\n" + "QLineEdit:focus { " + rules(InputStatus::Focused) + " }";
    // With ReadOnlyLook::Active, no read-only rule is added, and a read-only field keeps the
    // active, hover and focus looks.
    if (read_only == ReadOnlyLook::Disabled) {
        sheet += "\nQLineEdit:read-only { " + rules(InputStatus::Disabled) + " }";
    }
    // Last, so a disabled field under the mouse still looks disabled.
    return sheet + "\nQLineEdit:disabled { " + rules(InputStatus::Disabled) + " }";
}

QString progress_bar_sheet() {
    const auto& look = PROGRESS_BAR;
    // arg with two strings fills %1 and %2. The next arg then fills the lowest remaining
    // placeholder, %3, at both of its uses, so the track and the chunk share one radius.
    return QString(
               "QProgressBar { background: %1; border: none; border-radius: %3px; color: white; }\n"
               "QProgressBar::chunk { background: %2; border-radius: %3px; }")
        .arg(css(look.track), css(look.bar))
        .arg(look.radius);
}

QString scrollbar_sheet() {
    const auto& look = SCROLLABLE;
    QString sheet;
    // The same three rules are built for each axis. Only the rail's fixed thickness differs: width
    // for vertical, height for horizontal.
    for (const char* axis : {"vertical", "horizontal"}) {
        const QString bar = QString("QScrollBar:%1").arg(axis);
        sheet += bar + " { background: " + css(look.rail) + "; " + border_rules(look.rail_border) +
                 (QString(axis) == "vertical" ? " width: 16px;" : " height: 16px;") + " margin: 0; }\n";
        // section(':', 0, 0) drops the ":vertical" state from "QScrollBar:vertical", which gives
        // the sub-control selector "QScrollBar::handle:vertical".
        sheet += bar.section(':', 0, 0) + "::handle:" + axis + " { background: " + css(look.scroller) + "; " +
                 border_rules(look.scroller_border) + " min-width: 16px; min-height: 16px; }\n";
        sheet += bar.section(':', 0, 0) + "::handle:" + axis + ":disabled { " +
                 border_rules(look.disabled_scroller_border) + " }\n";
    }
    // The step arrows are collapsed to nothing, and the page areas are left without a background
    // so the rail's colour shows through.
    sheet += "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n";
    sheet += "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n";
    // The square where a horizontal and a vertical bar meet.
    sheet += "QAbstractScrollArea::corner { background: " + css(look.corner) + "; border: none; }";
    return sheet;
}

QString checkbox_sheet() {
    // The checkbox look splits in two: its label colour styles the widget text, and its box and
    // border style the indicator.
    auto rules = [](Status status) {
        const auto look = checkbox(status);
        return QString("background: %1; %2").arg(css(look.box), border_rules(look.border));
    };
    return "QCheckBox { color: " + css(checkbox(Status::Active).label) + "; spacing: 8px; }\n" +
           "QCheckBox:disabled { color: " + css(checkbox(Status::Disabled).label) + "; }\n" +
           "QCheckBox::indicator { width: 20px; height: 20px; " + rules(Status::Active) + " }\n" +
           "QCheckBox::indicator:hover { " + rules(Status::Hovered) + " }\n" + "QCheckBox::indicator:disabled { " +
           rules(Status::Disabled) + " }";
}

QString pick_list_sheet() {
    auto rules = [](PickListStatus status) {
        const auto look = pick_list(status);
        return QString("background: %1; color: %2; %3")
            .arg(css(look.background), css(look.text), border_rules(look.border));
    };
    // QComboBox:on matches the list while its popup is open.
    const auto& menu = MENU;
    // Fusion draws the options as menu items of the pick list itself, so their colours are the
    // pick list's items', not its view's; the option under the cursor is the selected one.
    return "QComboBox { " + rules(PickListStatus::Active) + " padding: 5px; }\n" + "QComboBox:hover { " +
           rules(PickListStatus::Hovered) + " }\n" + "QComboBox:on { " + rules(PickListStatus::Open) + " }\n" +
           "QComboBox QAbstractItemView { background: " + css(menu.background) + "; " + border_rules(menu.border) +
           " }\n" + "QComboBox::item { color: " + css(menu.text) +
           "; selection-background-color: " + css(menu.selected_background) +
           "; selection-color: " + css(menu.selected_text) + "; }";
}

QString slider_sheet() {
    auto handle = [](SliderStatus status) {
        const auto look = slider(status);
        return QString("background: %1; %2").arg(css(look.handle), border_rules(look.handle_border));
    };
    const auto look = slider(SliderStatus::Active);
    // The groove is painted in the colour for the rail after the handle, and the sub-page, the
    // part before the handle, is painted over it. Only horizontal sliders get these rules.
    return QString("QSlider::groove:horizontal { height: %1px; border-radius: %2px; background: %3; }\n")
               .arg(look.rail_width)
               .arg(look.rail_radius)
               .arg(css(look.rail_after)) +
           QString("QSlider::sub-page:horizontal { border-radius: %1px; background: %2; }\n")
               .arg(look.rail_radius)
               .arg(css(look.rail_before)) +
           QString("QSlider::handle:horizontal { width: %1px; margin: -8px 0; %2 }\n")
               .arg(look.handle_width)
               .arg(handle(SliderStatus::Active)) +
           "QSlider::handle:horizontal:hover { " + handle(SliderStatus::Hovered) + " }\n" +
           "QSlider::handle:horizontal:pressed { " + handle(SliderStatus::Dragged) + " }";
}

QString tooltip_sheet() { return "QToolTip { " + box_rules(TOOLTIP) + " padding: 5px; }"; }

// The separator is a 1 px line, inset 4 px above and below and 6 px at the sides.
QString menu_sheet() { return "QMenu::separator { height: 1px; margin: 4px 6px; background: " + css(MID_GREY) + "; }"; }

}  // namespace quarn::ui
