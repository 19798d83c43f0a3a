#include "quarn-app/ui/widgets/asset_list_view.hpp"

#include <algorithm>
#include <cmath>

#include <QContextMenuEvent>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/colours.hpp"
#include "quarn-app/ui/widgets/list_header.hpp"

namespace quarn::ui {

namespace {

constexpr int HEADER_HEIGHT = 30;
constexpr double SCROLL_BAR_ROOM = 16.0;
constexpr double MAX_SCROLL_UNITS = 1e9;

QColor cell_colour(const std::optional<CellColour>& colour) {
    return QColor::fromRgbF(colour->red, colour->green, colour->blue, colour->alpha);
}

QString empty_message(const AppDescription& d) {
    const auto& manager = *d.asset_manager;
    if (manager.loaded_count() > 0) return "No assets were found. Try adjusting your search term.";
    const bool files = manager.supports_load_files();
    const bool game = manager.supports_load_game();
    if (files && game) return "Load a running game or supported game file to view and export assets.";
    if (files) return "Load a supported game file to view and export assets.";
    if (game) return "Load a running game to view and export assets.";
    return "No supported loading mechanisms available.";
}

}  // namespace

AssetListView::AssetListView(const App& app, Post post, QWidget* parent)
    : QAbstractScrollArea(parent), app_(app), post_(std::move(post)) {
    setViewportMargins(0, HEADER_HEIGHT, 0, 0);
    setFrameShape(QFrame::NoFrame);
    header_ = new ListHeader(app_, [this](AssetListMessage message) { post_list(std::move(message)); }, this);
    verticalScrollBar()->setSingleStep(int(ROW_HEIGHT));
    // The spinner turns only while a load runs and the list is in sight.
    spinner_.setInterval(33);
    connect(&spinner_, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
}

void AssetListView::post_list(AssetListMessage message) {
    post_(message::MainWindow{main_window::Content{component::AssetList{std::move(message)}}});
}

double AssetListView::list_width() const {
    const auto& d = app_.description;
    double total = 0.0;
    for (const auto& column : d.columns) {
        total += std::max(column.width, MIN_COLUMN_WIDTH) + COLUMN_GAP;
    }
    const auto& list = *app_.main_content.asset_list;
    const double bounds = list.last_viewport ? list.last_viewport->width - CONTENT_WIDTH_MARGIN : -CONTENT_WIDTH_MARGIN;
    return std::max({total, bounds, double(list.content_width_floor.value_or(0.0f))});
}

double AssetListView::content_height() const {
    return double(app_.description.asset_manager->visible_count()) * ROW_HEIGHT;
}

double AssetListView::vertical_offset() const { return verticalScrollBar()->value() * scale_; }
double AssetListView::horizontal_offset() const { return horizontalScrollBar()->value(); }

void AssetListView::refresh() {
    const auto& d = app_.description;
    const bool loading = d.loading;
    if (loading && isVisible()) {
        spinner_.start();
    } else {
        spinner_.stop();
    }
    const double height = loading ? 0.0 : content_height();
    scale_ = std::max(1.0, std::ceil(height / MAX_SCROLL_UNITS));
    const double visible = viewport()->height();
    const auto max_y = std::max(0.0, std::ceil((height - visible) / scale_));
    {
        QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(0, int(max_y));
        verticalScrollBar()->setPageStep(int(std::max(1.0, visible / scale_)));
    }
    const double width = loading || d.asset_manager->is_empty() ? 0.0 : list_width() + SCROLL_BAR_ROOM;
    {
        QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setRange(0, int(std::max(0.0, width - viewport()->width())));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }
    header_->update();
    viewport()->update();
}

void AssetListView::scroll_to(double x, double y) {
    auto* horizontal = horizontalScrollBar();
    auto* vertical = verticalScrollBar();
    horizontal->setValue(int(std::clamp(x, 0.0, double(horizontal->maximum()))));
    vertical->setValue(int(std::clamp(std::round(y / scale_), 0.0, double(vertical->maximum()))));
}

void AssetListView::scroll_by(double dx, double dy) { scroll_to(horizontal_offset() + dx, vertical_offset() + dy); }

void AssetListView::scroll_header_to(double x) { header_->set_offset(x); }

std::optional<std::uint64_t> AssetListView::row_at(QPoint point) const {
    const double y = vertical_offset() + point.y();
    if (y < 0 || app_.description.loading) {
        return std::nullopt;
    }
    const auto row = static_cast<std::uint64_t>(y / ROW_HEIGHT);
    if (row >= app_.description.asset_manager->visible_count()) {
        return std::nullopt;
    }
    return row;
}

void AssetListView::report_viewport() {
    ListViewport viewport_state;
    viewport_state.x = horizontal_offset();
    viewport_state.y = vertical_offset();
    viewport_state.width = viewport()->width();
    viewport_state.height = viewport()->height();
    viewport_state.content_width = list_width() + SCROLL_BAR_ROOM;
    viewport_state.content_height = content_height();
    post_list(list::Scrolled{viewport_state});
}

void AssetListView::scrollContentsBy(int, int) {
    viewport()->update();
    report_viewport();
}

void AssetListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.x(), area.y() - HEADER_HEIGHT, area.width(), HEADER_HEIGHT);
    refresh();
    report_viewport();
}

void AssetListView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    refresh();
}

void AssetListView::hideEvent(QHideEvent* event) {
    QAbstractScrollArea::hideEvent(event);
    spinner_.stop();
}

void AssetListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (auto row = row_at(event->position().toPoint())) {
        post_list(list::RowClicked{*row});
    }
}

void AssetListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (auto row = row_at(event->position().toPoint())) {
        post_list(list::ExportRow{*row});
    }
}

void AssetListView::contextMenuEvent(QContextMenuEvent* event) {
    auto row = row_at(viewport()->mapFrom(this, event->pos()));
    if (!row) {
        return;
    }
    const auto& d = app_.description;
    // Opened without a nested event loop; a choice posts its message.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::uint64_t r = *row;
    auto* export_entry = menu->addAction("Export", [this, r] { post_(message::ExportAsset{r}); });
    export_entry->setEnabled(!d.exporting);
    menu->addSeparator();
    auto* preview = menu->addMenu("Preview");
    preview->addAction("Asset", [this, r] { post_(message::PreviewAsset{r, false}); });
    preview->addAction("Asset (Raw)", [this, r] { post_(message::PreviewAsset{r, true}); });
    menu->addSeparator();
    auto* copy = menu->addMenu("Copy");
    for (std::size_t column = 0; column < d.columns.size(); ++column) {
        copy->addAction(to_qt(d.columns[column].title), [this, r, column] { post_(message::CopyCell{r, column}); });
    }
    menu->popup(event->globalPos());
}

void AssetListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), colours::ROW_EVEN);
    const auto& d = app_.description;
    if (d.loading) {
        const QRectF ring(viewport()->width() / 2.0 - 24, viewport()->height() / 2.0 - 24, 48, 48);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colours::WINDOW, 4));
        painter.drawEllipse(ring.adjusted(2, 2, -2, -2));
        painter.setPen(QPen(colours::BLUE, 4, Qt::SolidLine, Qt::RoundCap));
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        painter.drawArc(ring.adjusted(2, 2, -2, -2), int(-(ms % 2000) * 360 * 16 / 2000), 90 * 16);
        return;
    }
    if (d.asset_manager->is_empty()) {
        paint_empty(painter);
        return;
    }
    paint_rows(painter);
}

void AssetListView::paint_empty(QPainter& painter) {
    painter.setPen(colours::LIGHT_GREY);
    painter.drawText(viewport()->rect(), Qt::AlignCenter, empty_message(app_.description));
}

void AssetListView::paint_rows(QPainter& painter) {
    const auto& d = app_.description;
    const double top = vertical_offset();
    const double left = horizontal_offset();
    const std::uint64_t count = d.asset_manager->visible_count();
    const auto first = static_cast<std::uint64_t>(top / ROW_HEIGHT);
    const auto end = std::min<std::uint64_t>(count, static_cast<std::uint64_t>((top + viewport()->height()) / ROW_HEIGHT) + 1);
    const double width = list_width();
    const QFontMetrics metrics(font());
    for (std::uint64_t row = first; row < end; ++row) {
        const double y = double(row) * ROW_HEIGHT - top;
        const bool selected = d.selection.contains(row);
        const QRectF bounds(-left, y, width, ROW_HEIGHT);
        const QColor background = selected ? colours::BLUE : (row % 2 == 1 ? colours::ROW_ODD : colours::ROW_EVEN);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        const auto cells = d.asset_manager->row_info(row);
        double x = -left + 4.0;
        for (std::size_t column = 0; column < d.columns.size(); ++column) {
            const double cell_width = std::max(d.columns[column].width, MIN_COLUMN_WIDTH);
            if (column < cells.size()) {
                QColor colour = colours::WHITE;
                if (!selected && cells[column].colour) {
                    colour = cell_colour(cells[column].colour);
                } else if (!selected && d.columns[column].colour) {
                    colour = cell_colour(d.columns[column].colour);
                }
                painter.setPen(colour);
                const QRectF cell(x, y, cell_width, ROW_HEIGHT);
                const QString text = metrics.elidedText(to_qt(cells[column].text), Qt::ElideRight, int(cell_width));
                painter.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
            }
            x += cell_width + COLUMN_GAP;
        }
    }
}

}  // namespace quarn::ui
