/*
 * Paints the asset list's column titles and keeps one ColumnDivider child per column in place.
 * divider_positions lays the columns out from the App's widths. refresh, run at construction and
 * on each set_offset, moves the dividers to those positions minus the horizontal offset. Painting
 * and column_at use the same layout to draw the titles and to map clicks to columns.
 */
#include "quarn-app/ui/widgets/list_header.hpp"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/icon_glyphs.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/widgets/column_divider.hpp"

namespace quarn::ui {

ListHeader::ListHeader(const App& app, Post post, QWidget* parent)
    : QWidget(parent), app_(app), post_(std::move(post)) {
    for (std::size_t column = 0; column < app_.description.columns.size(); ++column) {
        // Each divider gets its column index, a copy of post_, and this widget as its Qt parent.
        dividers_.push_back(new ColumnDivider(column, post_, this));
    }
    refresh();
}

void ListHeader::set_offset(double x) {
    offset_ = x;
    refresh();
}

void ListHeader::refresh() {
    const auto positions = divider_positions();
    for (std::size_t column = 0; column < dividers_.size() && column < positions.size(); ++column) {
        // The bar is centred vertically: a header 30 pixels high puts its top at (30 - 26) / 2 =
        // 2.
        dividers_[column]->place_bar(qRound(positions[column] - offset_), (height() - ColumnDivider::HEIGHT) / 2);
    }
    update();
}

std::vector<double> ListHeader::divider_positions() const {
    std::vector<double> positions;
    double x = 0.0;
    for (const auto& column : app_.description.columns) {
        // A column narrower than MIN_COLUMN_WIDTH is laid out at that width. With widths of 100
        // and 80, both at or above it, the dividers start at 100 and 184.
        x += std::max(column.width, MIN_COLUMN_WIDTH);
        positions.push_back(x);
        x += ColumnDivider::WIDTH;
    }
    return positions;
}

std::optional<std::size_t> ListHeader::column_at(double x) const {
    const auto positions = divider_positions();
    double left = -offset_;
    for (std::size_t column = 0; column < positions.size(); ++column) {
        const double right = positions[column] - offset_;
        // An x in a divider gap or past the last column finds no column.
        if (x >= left && x < right) {
            return column;
        }
        left = right + ColumnDivider::WIDTH;
    }
    return std::nullopt;
}

void ListHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint_box(painter, rect(), style::LIST_HEADER);
    const auto& columns = app_.description.columns;
    const auto positions = divider_positions();
    const QFontMetrics metrics(font());
    painter.setPen(to_qt(style::WHITE));
    double left = -offset_;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const double right = positions[column] - offset_;
        const auto glyph = sort_glyph(columns[column].sort);
        const double glyph_width = glyph ? GLYPH_SIZE + 8.0 : 0.0;
        // The title is inset 4 pixels and leaves room on the right for the sort glyph and its
        // 8-pixel gap; its width shrinks to zero rather than going negative.
        const QRectF title(left + 4.0, 0, std::max(0.0, right - left - 4.0 - glyph_width), height());
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         metrics.elidedText(to_qt(columns[column].title), Qt::ElideRight, int(title.width())));
        if (glyph) {
            paint_glyph(painter, *glyph,
                        QRectF(right - glyph_width, (height() - GLYPH_SIZE) / 2.0, GLYPH_SIZE, GLYPH_SIZE),
                        to_qt(style::WHITE));
        }
        left = right + ColumnDivider::WIDTH;
    }
}

void ListHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (auto column = column_at(event->position().x())) {
        post_(list::HeaderClicked{*column});
    }
}

}  // namespace quarn::ui
