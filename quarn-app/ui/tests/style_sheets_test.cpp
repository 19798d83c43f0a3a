#include "quarn-app/ui/styles/style_sheets.hpp"

#include <gtest/gtest.h>

namespace quarn::ui {
namespace {

// The theme is given in 8-bit channels; the shell's colours that it shares are stored as floats,
// and must still land on the same 8-bit values in Qt.
TEST(ThemePalette, HoldsTheThemeColoursAsTheirEightBitValues) {
    const QPalette palette = theme_palette();
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } cases[] = {
        {QPalette::Window, QColor(17, 17, 17)},  {QPalette::WindowText, QColor(255, 255, 255)},
        {QPalette::Text, QColor(255, 255, 255)}, {QPalette::Highlight, QColor(39, 155, 212)},
        {QPalette::Link, QColor(39, 155, 212)},  {QPalette::BrightText, QColor(195, 66, 63)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(palette.color(QPalette::Active, c.role), c.colour) << c.role;
    }
}

}  // namespace
}  // namespace quarn::ui
