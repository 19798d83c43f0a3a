/*
 * Formats bytes into hex-dump rows and paints them in a scroll area. hex_row builds one row's
 * three strings from the span. HexView measures its font into column widths and a row pitch, and
 * sizes its scroll bars from the row count. On each paint it asks visible_rows for just the rows
 * under the current scroll offset. Scroll bar values are scaled by scale_, so very tall dumps stay
 * within int range.
 */
#include "quarn-app/ui/widgets/hex_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

namespace {

// Code page 1252 above 0x7F where it differs from Latin-1; 0 where it has no character.
constexpr std::array<char16_t, 32> CP1252_80_9F = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Each byte maps to one character. Printable ASCII and bytes from 0xA0 up keep their own code
// point. Bytes 0x80 to 0x9F go through the table above, or become a dot where the table holds 0.
// Control bytes become a dot.
constexpr std::array<char16_t, 256> decoded_characters() {
    std::array<char16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        if (b >= 0x20 && b <= 0x7E)
            table[b] = char16_t(b);
        else if (b >= 0x80 && b <= 0x9F)
            table[b] = CP1252_80_9F[b - 0x80] ? CP1252_80_9F[b - 0x80] : u'.';
        else if (b >= 0xA0)
            table[b] = char16_t(b);
        else
            table[b] = u'.';
    }
    return table;
}

constexpr std::array<char16_t, 256> DECODED = decoded_characters();
constexpr char16_t HEX_DIGITS[] = u"0123456789ABCDEF";

// Measured as the widest text of each column.
constexpr std::string_view OFFSET_SAMPLE = " 00000000  ";
constexpr std::string_view HEX_SAMPLE = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF  ";
constexpr std::string_view TEXT_SAMPLE = "DEADBEEFDEADBEEF ";
constexpr double LINE_HEIGHT = 1.3;
constexpr int DEFAULT_SIZE = 16;

const QColor HEADER_BACKGROUND = to_qt(style::GREY_113);

}  // namespace

// One row per 16 bytes, rounded up, plus the header row: 33 bytes give 3 + 1 = 4 rows, and 0 bytes
// give just the header row.
std::uint64_t hex_row_count(std::uint64_t bytes) { return (bytes + HEX_ROW_BYTES - 1) / HEX_ROW_BYTES + 1; }

HexRow hex_row(std::span<const std::uint8_t> bytes, std::uint64_t index) {
    HexRow row;
    row.index = index;
    const std::uint64_t start = index * HEX_ROW_BYTES;
    // The last row may be short. visible_rows only asks for rows that start inside the bytes, so
    // start never passes the size.
    const auto data = bytes.subspan(start, std::min<std::uint64_t>(HEX_ROW_BYTES, bytes.size() - start));
    row.offset.resize(10);
    row.offset[0] = row.offset[9] = u' ';
    for (int digit = 0; digit < 8; ++digit) {
        // Digits are written from the lowest nibble at position 8 leftwards: start 160 gives "
        // 000000A0 ".
        row.offset[8 - digit] = HEX_DIGITS[(start >> (4 * digit)) & 0xF];
    }
    row.hex.resize(qsizetype(data.size() * 3));
    row.text.resize(qsizetype(data.size()));
    for (std::size_t i = 0; i < data.size(); ++i) {
        row.hex[qsizetype(3 * i)] = HEX_DIGITS[data[i] >> 4];
        row.hex[qsizetype(3 * i + 1)] = HEX_DIGITS[data[i] & 0xF];
        row.hex[qsizetype(3 * i + 2)] = u' ';
        row.text[qsizetype(i)] = DECODED[data[i]];
    }
    return row;
}

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(DEFAULT_SIZE);
    set_text_font(font);
    viewport()->setAutoFillBackground(false);
}

void HexView::set_text_font(const QFont& font) {
    // line_height_ is 0 until the first measure, so the constructor's call always measures, even
    // when the font compares equal.
    if (font == font_ && line_height_ > 0.0) {
        return;
    }
    font_ = font;
    measure();
    update_ranges();
    viewport()->update();
}

void HexView::measure() {
    const QFontMetricsF metrics(font_);
    offset_width_ = metrics.horizontalAdvance(to_qt(OFFSET_SAMPLE));
    hex_width_ = metrics.horizontalAdvance(to_qt(HEX_SAMPLE));
    text_width_ = metrics.horizontalAdvance(to_qt(TEXT_SAMPLE));
    // A font sized in points reports no pixel size, so 16 is used instead. At 16 pixels the line
    // is 20.8 high and the pitch is 21.
    const int size = font_.pixelSize() > 0 ? font_.pixelSize() : DEFAULT_SIZE;
    line_height_ = LINE_HEIGHT * size;
    pitch_ = std::max(1, int(std::ceil(line_height_)));
}

void HexView::set_bytes(std::span<const std::uint8_t> bytes) {
    // The span is stored either way, but the ranges and the repaint are redone only when it points
    // at different bytes.
    const bool same = bytes.data() == bytes_.data() && bytes.size() == bytes_.size();
    bytes_ = bytes;
    if (!same) {
        update_ranges();
        viewport()->update();
    }
}

void HexView::update_ranges() {
    const double content = double(hex_row_count(bytes_.size())) * pitch_;
    const double view = viewport()->height();
    const double range = std::max(0.0, content - view);
    // Dividing pixels by scale_ keeps the bar's range below INT_MAX: a range of 3,000,000,000
    // pixels gives scale_ 2 and a maximum of 1,500,000,000.
    scale_ = std::max(1.0, std::ceil(range / double(std::numeric_limits<int>::max() - 1)));
    auto* vertical = verticalScrollBar();
    vertical->setRange(0, int(std::ceil(range / scale_)));
    vertical->setPageStep(std::max(1, int(view / scale_)));
    vertical->setSingleStep(std::max(1, int(pitch_ / scale_)));
    auto* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, int(std::ceil(total_width() - viewport()->width()))));
    horizontal->setPageStep(std::max(1, viewport()->width()));
}

double HexView::vertical_offset() const { return verticalScrollBar()->value() * scale_; }

void HexView::scroll_to_row(std::uint64_t row) {
    verticalScrollBar()->setValue(int(std::min<double>(double(row) * pitch_ / scale_, verticalScrollBar()->maximum())));
}

std::vector<HexRow> HexView::visible_rows() const {
    std::vector<HexRow> rows;
    // The first row is the one under the top of the view. One extra row covers a partly shown row
    // at the bottom, and the loop stops at the end of the bytes.
    const std::uint64_t first = std::uint64_t(std::max(0.0, std::floor(vertical_offset() / pitch_)));
    const std::uint64_t count = std::uint64_t(std::ceil(double(viewport()->height()) / pitch_)) + 1;
    for (std::uint64_t i = first; i < first + count && i * HEX_ROW_BYTES < bytes_.size(); ++i) {
        rows.push_back(hex_row(bytes_, i));
    }
    return rows;
}

void HexView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font_);
    const double x = -horizontalScrollBar()->value();
    const double top = vertical_offset();
    const double columns[] = {x, x + offset_width_, x + offset_width_ + hex_width_};
    const QColor colour[] = {to_qt(style::BLUE), to_qt(style::WHITE), to_qt(style::WHITE)};
    for (const HexRow& row : visible_rows()) {
        // One header row above the row's own slot.
        const double y = line_height_ + double(row.index) * pitch_ - top;
        const QString* texts[] = {&row.offset, &row.hex, &row.text};
        for (int column = 0; column < 3; ++column) {
            painter.setPen(colour[column]);
            // The text rectangle is wide enough that no column is clipped or elided; horizontal
            // scrolling shifts x instead.
            painter.drawText(QRectF(columns[column], y, 1e6, line_height_), Qt::AlignLeft | Qt::AlignVCenter,
                             *texts[column]);
        }
    }
    // The header covers whatever row scrolled beneath it.
    painter.fillRect(QRectF(x, 0.0, total_width(), line_height_), HEADER_BACKGROUND);
    painter.setPen(to_qt(style::BLUE));
    painter.drawText(QRectF(x, 0.0, 1e6, line_height_), Qt::AlignLeft | Qt::AlignVCenter, to_qt(HEADER));
}

void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_ranges();
}

// Painting takes its positions from the scroll bars' values, so a full repaint stands in for pixel
// scrolling.
void HexView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace quarn::ui
