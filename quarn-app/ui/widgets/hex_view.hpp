// The hex view of the preview pane's Binary tab: an offset column, sixteen bytes a row in
// hexadecimal and the bytes decoded as text (code page 1252, a dot for what does not print),
// under a header row that stays at the top while the dump scrolls. It paints only the rows in
// sight and finds them from the scroll offset alone, so a dump of many megabytes scrolls as
// cheaply as a small one. It shows the bytes and sends nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QAbstractScrollArea>
#include <QFont>
#include <QString>

namespace quarn::ui {

inline constexpr std::size_t HEX_ROW_BYTES = 16;

// One row of the dump: " 000000A0 ", "41 00 80 ", "A.€".
struct HexRow {
    std::uint64_t index = 0;
    QString offset;
    QString hex;
    QString text;
};

// The row starting at byte 16 * `index` of `bytes`.
HexRow hex_row(std::span<const std::uint8_t> bytes, std::uint64_t index);

// Rows of the whole dump, the header row included.
std::uint64_t hex_row_count(std::uint64_t bytes);

class HexView : public QAbstractScrollArea {
public:
    static constexpr std::string_view HEADER =
        "  Offset   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  Decoded text";

    explicit HexView(QWidget* parent = nullptr);

    // The bytes are borrowed: they must stay alive and unchanged until the next call.
    void set_bytes(std::span<const std::uint8_t> bytes);
    // Pixel size of the text; the measurements are taken again only when font or size change.
    void set_text_font(const QFont& font);

    // The pitch of one row and the width of the three columns, as last measured.
    int row_pitch() const { return pitch_; }
    double total_width() const { return offset_width_ + hex_width_ + text_width_; }
    // The data rows the visible area shows at the current scroll offset, as painting draws them.
    std::vector<HexRow> visible_rows() const;
    void scroll_to_row(std::uint64_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void measure();
    void update_ranges();
    double vertical_offset() const;

    std::span<const std::uint8_t> bytes_;
    QFont font_;
    double line_height_ = 0.0;
    int pitch_ = 1;
    double offset_width_ = 0.0;
    double hex_width_ = 0.0;
    double text_width_ = 0.0;
    // Scroll bar steps in units of `scale_` pixels, so a dump taller than 2^31 pixels still fits.
    double scale_ = 1.0;
};

}  // namespace quarn::ui
