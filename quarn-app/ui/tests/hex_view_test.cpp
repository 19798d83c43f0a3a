// The hex view: the rows of the dump, the header row over the rows in sight, and the last row of
// a 64 MB entry.
#include "quarn-app/ui/widgets/hex_view.hpp"

#include <numeric>

#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "quarn-app/ui/tests/qt_application.hpp"

namespace quarn::ui {
namespace {

std::vector<std::uint8_t> counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

TEST(HexView, RowsOfTheDump) {
    struct Case {
        std::size_t size;
        std::uint64_t rows;  // the header included
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{16, 2}, Case{17, 3}, Case{64u << 20, (4u << 20) + 1}}) {
        EXPECT_EQ(hex_row_count(c.size), c.rows) << c.size;
    }
    const auto bytes = counting(17);
    const HexRow first = hex_row(bytes, 0);
    EXPECT_EQ(first.offset, " 00000000 ");
    EXPECT_EQ(first.hex, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ");
    EXPECT_EQ(first.text, "................");
    const HexRow last = hex_row(bytes, 1);
    EXPECT_EQ(last.offset, " 00000010 ");
    EXPECT_EQ(last.hex, "10 ");
    EXPECT_EQ(last.text, ".");
}

TEST(HexView, DecodesCodePage1252WithDotsForWhatDoesNotPrint) {
    const std::vector<std::uint8_t> bytes{0x41, 0x00, 0x80, 0xE9, 0x7E, 0x7F, 0x81, 0x8D,
                                          0x8F, 0x90, 0x9D, 0x9F, 0xA0, 0x99, 0x1F, 0x20};
    EXPECT_EQ(hex_row(bytes, 0).text.toStdString(), "A.\u20AC\u00E9~......\u0178\u00A0\u2122. ");
}

struct Shown {
    Shown(std::size_t size) : bytes(counting(size)) {
        view.resize(800, 300);
        view.set_bytes(bytes);
        view.show();
    }
    std::vector<std::uint8_t> bytes;
    bool qt = (testing::qt_application(), true);
    HexView view;
};

TEST(HexView, EmptyDumpDrawsTheHeaderOnly) {
    Shown shown(0);
    EXPECT_TRUE(shown.view.visible_rows().empty());
    const QImage picture = shown.view.viewport()->grab().toImage();
    // The header band ends at the header's measured width, the rows below stay blank.
    EXPECT_EQ(picture.pixel(int(shown.view.total_width()) - 2, 2),
              QColor::fromRgbF(0.113333, 0.113333, 0.113333).rgb());
}

TEST(HexView, LastRowOf64MegabytesAtTheEndOfTheScroll) {
    Shown shown(64u << 20);
    auto* bar = shown.view.verticalScrollBar();
    bar->setValue(bar->maximum());
    const auto rows = shown.view.visible_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_LE(rows.size(), std::size_t(300 / shown.view.row_pitch() + 2));
    EXPECT_EQ(rows.back().index, (4u << 20) - 1);
    EXPECT_EQ(rows.back().offset, " 03FFFFF0 ");
    EXPECT_EQ(rows.back().hex, "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF ");
    EXPECT_EQ(rows.back().text.toStdString(),
              "\u00F0\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F7\u00F8\u00F9\u00FA\u00FB\u00FC\u00FD\u00FE\u00FF");
    // The last row lies fully above the bottom edge of the view.
    const double bottom = double(rows.back().index + 2) * shown.view.row_pitch() - double(bar->value());
    EXPECT_LE(bottom, shown.view.viewport()->height() + 1.0);
}

TEST(HexView, HeaderStaysOnTopOfTheRowsWhenScrolledToTheMiddle) {
    Shown shown(1 << 20);
    shown.view.scroll_to_row(32768);
    const auto rows = shown.view.visible_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().index, 32768u);
    // Without the header the first row would show at the top; the header band covers it.
    const QImage picture = shown.view.viewport()->grab().toImage();
    EXPECT_EQ(picture.pixel(int(shown.view.total_width()) - 2, 2),
              QColor::fromRgbF(0.113333, 0.113333, 0.113333).rgb());
}

}  // namespace
}  // namespace quarn::ui
