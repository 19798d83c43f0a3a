// The shell's icons, picked by the code points of its icon set and drawn by our own painter, so
// no icon font is needed.
#pragma once

#include <cstdint>
#include <optional>

#include <QColor>

class QPainter;
class QRectF;

namespace quarn::ui {

enum class Glyph : char32_t {
    PopOut = 0xE801,
    Close = 0xE802,
    Check = 0xF00C,
    TextTab = 0xF0F6,
    ViewportTab = 0xF1B2,
    BinaryTab = 0xF1C9,
    SortAscending = 0xF1CB,
    SortDescending = 0xF1CC,
};

inline constexpr double GLYPH_SIZE = 12.0;

// The sort arrow a column's sort marker shows: 1 ascending, 2 descending, else none.
std::optional<Glyph> sort_glyph(std::uint8_t marker);

// Draws `glyph` in `colour`, fitted into `box`.
void paint_glyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& colour);

}  // namespace quarn::ui
