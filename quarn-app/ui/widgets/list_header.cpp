#include "quarn-app/ui/widgets/list_header.hpp"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/colours.hpp"

namespace quarn::ui {

namespace {

constexpr double DIVIDER_WIDTH = 4.0;
constexpr double DIVIDER_HEIGHT = 26.0;
// Sort arrows of the icon set.
const QString SORT_GLYPHS[] = {QString(), QString(QChar(0x25B2)), QString(QChar(0x25BC))};

}  // namespace

ListHeader::ListHeader(const App& app, Post post, QWidget* parent) : QWidget(parent), app_(app), post_(std::move(post)) {
    setMouseTracking(true);
}

void ListHeader::set_offset(double x) {
    offset_ = x;
    update();
}

std::vector<double> ListHeader::divider_positions() const {
    std::vector<double> positions;
    double x = 0.0;
    for (const auto& column : app_.description.columns) {
        x += std::max(column.width, MIN_COLUMN_WIDTH);
        positions.push_back(x);
        x += DIVIDER_WIDTH;
    }
    return positions;
}

std::optional<std::size_t> ListHeader::divider_at(double x) const {
    const auto positions = divider_positions();
    for (std::size_t column = 0; column < positions.size(); ++column) {
        const double left = positions[column] - offset_;
        if (x >= left - 2.0 && x < left + DIVIDER_WIDTH + 2.0) {
            return column;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> ListHeader::column_at(double x) const {
    const auto positions = divider_positions();
    double left = -offset_;
    for (std::size_t column = 0; column < positions.size(); ++column) {
        const double right = positions[column] - offset_;
        if (x >= left && x < right) {
            return column;
        }
        left = right + DIVIDER_WIDTH;
    }
    return std::nullopt;
}

void ListHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours::HEADER);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 4), 4, 4);
    const auto& columns = app_.description.columns;
    const auto positions = divider_positions();
    const QFontMetrics metrics(font());
    double left = -offset_;
    for (std::size_t column = 0; column < columns.size(); ++column) {
        const double right = positions[column] - offset_;
        const auto marker = columns[column].sort;
        const QString glyph = marker == 1 || marker == 2 ? SORT_GLYPHS[marker] : QString();
        const double glyph_width = glyph.isEmpty() ? 0.0 : metrics.horizontalAdvance(glyph) + 8.0;
        const QRectF title(left + 4.0, 0, right - left - 4.0 - glyph_width, height());
        painter.setPen(colours::WHITE);
        painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         metrics.elidedText(to_qt(columns[column].title), Qt::ElideRight, int(title.width())));
        if (!glyph.isEmpty()) {
            painter.drawText(QRectF(right - glyph_width, 0, glyph_width - 8.0, height()), Qt::AlignCenter, glyph);
        }
        const bool active = dragging_ == column;
        painter.setPen(Qt::NoPen);
        painter.setBrush(active ? colours::BLUE : colours::grey(0.206667));
        painter.drawRoundedRect(QRectF(right + 1.0, (height() - DIVIDER_HEIGHT) / 2.0, 2.0, DIVIDER_HEIGHT), 1, 1);
        left = right + DIVIDER_WIDTH;
    }
}

void ListHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const double x = event->position().x();
    if (auto column = divider_at(x)) {
        dragging_ = column;
        drag_x_ = x;
        post_(list::ColumnResizeStarted{*column});
        return;
    }
    if (auto column = column_at(x)) {
        post_(list::HeaderClicked{*column});
    }
}

void ListHeader::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragging_) {
        post_(list::ColumnResized{*dragging_, float(x - drag_x_)});
        drag_x_ = x;
        return;
    }
    setCursor(divider_at(x) ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void ListHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        return;
    }
    post_(list::ColumnResizeEnded{*dragging_});
    dragging_.reset();
    update();
}

}  // namespace quarn::ui
