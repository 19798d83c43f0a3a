/*
 * Builds the Qt palette from THEME. The window, text, highlight, link and bright-text roles take
 * theme colours. Base, alternate base and button use the same greys as ROW_EVEN, ROW_ODD and
 * HEADER, and disabled text of every kind is mid grey.
 */
#include "quarn-app/ui/styles/colours.hpp"

#include "quarn-app/theme.hpp"

namespace quarn::ui::colours {

namespace {

// The 0-to-255 channels go straight into QColor's integer constructor; for example, background
// {17, 17, 17} stays 17 in each channel.
QColor qt(Rgb colour) { return QColor(colour.red, colour.green, colour.blue); }

}  // namespace

QPalette theme_palette() {
    QPalette palette;
    const QColor background = qt(THEME.background);
    const QColor text = qt(THEME.text);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, grey(0.113333));
    palette.setColor(QPalette::AlternateBase, grey(0.09));
    palette.setColor(QPalette::Button, grey(0.16));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, qt(THEME.danger));
    palette.setColor(QPalette::Highlight, qt(THEME.primary));
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, qt(THEME.primary));
    palette.setColor(QPalette::PlaceholderText, LIGHT_GREY);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, grey(0.5));
    palette.setColor(QPalette::Disabled, QPalette::Text, grey(0.5));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, grey(0.5));
    return palette;
}

}  // namespace quarn::ui::colours
