/*
 * Draws the asset list by hand inside a QAbstractScrollArea, painting rows straight from App state
 * and only for the range in sight. Each user action becomes a message for post_, and post_list
 * wraps list messages for the main window's asset list. refresh() must run whenever that state
 * changes: it shows the spinner or the empty page, recomputes both scroll ranges and repaints.
 * Scrolling and resizing report the new viewport back as list::Scrolled. A ListHeader fills the
 * top viewport margin and is scrolled separately through scroll_header_to.
 */
#include "quarn-app/ui/widgets/asset_list_view.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "quarn-app/asset_list_update.hpp"
#include "quarn-app/ui/qt_text.hpp"
#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/widgets/context_menu.hpp"
#include "quarn-app/ui/widgets/list_header.hpp"
#include "quarn-app/ui/widgets/spinner.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn::ui {

namespace {

// Equals both the top viewport margin and the height of the spacer above the vertical bar, so the
// header, the bar and the rows line up.
constexpr int HEADER_HEIGHT = 30;
constexpr double SCROLL_BAR_ROOM = 16.0;
// Largest vertical extent, in pixels, that refresh keeps at scale 1. Taller lists get a coarser
// scale_, so the int range of the scroll bar stays near 1e9 units.
constexpr double MAX_SCROLL_UNITS = 1e9;

// A selected row shows every cell in white; otherwise the cell's colour, else the column's.
QColor text_colour(bool selected, const AssetRowCell& cell, const AssetColumn& column) {
    if (selected) return to_qt(style::WHITE);
    if (cell.colour) return to_qt(*cell.colour);
    if (column.colour) return to_qt(*column.colour);
    return to_qt(style::WHITE);
}

QString empty_message(const AppDescription& d) {
    const auto& manager = *d.asset_manager;
    // An empty list with assets loaded gets the search hint. Otherwise the text names whichever
    // ways of loading the manager supports.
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
    // The viewport starts HEADER_HEIGHT down, leaving the strip that resizeEvent gives to the
    // header.
    setViewportMargins(0, HEADER_HEIGHT, 0, 0);
    setFrameShape(QFrame::NoFrame);
    header_ = new ListHeader(
        app_, [this](AssetListMessage message) { post_list(std::move(message)); }, this);
    // The header spans the whole width; the vertical bar starts below it, beside the rows.
    auto* under_header = new QWidget(this);
    under_header->setFixedHeight(HEADER_HEIGHT);
    addScrollBarWidget(under_header, Qt::AlignTop);
    // Raised so the header paints above the sibling widgets that share its area.
    header_->raise();
    verticalScrollBar()->setSingleStep(int(ROW_HEIGHT));
    setStyleSheet(scrollbar_sheet());
    // Mouse tracking lets MouseMove reach viewportEvent with no button held, which the hover look
    // needs.
    viewport()->setMouseTracking(true);
    // The spinner and the empty page are children of the viewport, so place_overlays positions
    // them in viewport coordinates.
    spinner_ = new Spinner({.track = to_qt(style::GREY_067), .bar = to_qt(style::BLUE)}, viewport());
    spinner_->hide();
    build_empty_page();
}

void AssetListView::build_empty_page() {
    empty_ = new QWidget(viewport());
    auto* column = new QVBoxLayout(empty_);
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below centre the message and the button vertically.
    column->addStretch(1);
    empty_message_ = new QLabel(empty_);
    empty_message_->setAlignment(Qt::AlignCenter);
    empty_message_->setStyleSheet("color: " + to_qt(style::LIGHT_GREY).name() + ";");
    column->addWidget(empty_message_, 0, Qt::AlignHCenter);
    load_last_ = new QPushButton("Load Last File", empty_);
    load_last_->setStyleSheet(button_sheet(style::link_button));
    load_last_->setCursor(Qt::PointingHandCursor);
    // Posted straight to post_ as an app-level message, not through post_list.
    connect(load_last_, &QPushButton::clicked, this, [this] { post_(message::LoadLastFiles{}); });
    column->addWidget(load_last_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    empty_->hide();
}

void AssetListView::place_overlays() {
    const QRect area = viewport()->rect();
    // Centres the spinner and stretches the empty page over the whole viewport. refresh calls
    // this, so both follow each resize.
    spinner_->move(area.center() - QPoint(spinner_->width() / 2, spinner_->height() / 2));
    empty_->setGeometry(area);
}

void AssetListView::post_list(AssetListMessage message) {
    post_(message::MainWindow{main_window::Content{component::AssetList{std::move(message)}}});
}

double AssetListView::list_width() const {
    const auto& d = app_.description;
    double total = 0.0;
    // Each column counts as at least MIN_COLUMN_WIDTH plus COLUMN_GAP, matching the x steps in
    // paint_rows.
    for (const auto& column : d.columns) {
        total += std::max(column.width, MIN_COLUMN_WIDTH) + COLUMN_GAP;
    }
    const auto& list = *app_.main_content.asset_list;
    // With no last viewport the bound is negative, so only the column sum and the floor can win.
    const double bounds = list.last_viewport ? list.last_viewport->width - CONTENT_WIDTH_MARGIN : -CONTENT_WIDTH_MARGIN;
    // The largest of the three is used, so the rows never end short of the last known viewport
    // width less its margin, or of content_width_floor.
    return std::max({total, bounds, double(list.content_width_floor.value_or(0.0f))});
}

double AssetListView::content_height() const {
    return double(app_.description.asset_manager->visible_count()) * ROW_HEIGHT;
}

// Vertical bar values count units of scale_ pixels, and multiplying turns them back into pixels.
// The horizontal bar counts plain pixels.
double AssetListView::vertical_offset() const { return verticalScrollBar()->value() * scale_; }
double AssetListView::horizontal_offset() const { return horizontalScrollBar()->value(); }

void AssetListView::refresh() {
    const auto& d = app_.description;
    const bool loading = d.loading;
    // Loading takes priority: the empty page shows only when no load is running.
    const bool empty = !loading && d.asset_manager->is_empty();
    spinner_->setVisible(loading);
    empty_->setVisible(empty);
    if (empty) {
        empty_message_->setText(empty_message(d));
        load_last_->setVisible(d.asset_manager->supports_load_files() && d.current_settings.last_files.has_value());
        load_last_->setEnabled(!d.exporting);
    }
    place_overlays();
    // The maxima from before the update tell whether the bars may need to appear or vanish.
    const auto ranges_before = std::pair(verticalScrollBar()->maximum(), horizontalScrollBar()->maximum());
    const double height = loading ? 0.0 : content_height();
    // For example, 3e9 pixels of rows give scale_ = 3, so the range is about 1e9 units and fits an
    // int. Anything up to 1e9 pixels keeps scale_ at 1. While loading, the height counts as 0 and
    // the range collapses.
    scale_ = std::max(1.0, std::ceil(height / MAX_SCROLL_UNITS));
    const double visible = viewport()->height();
    const auto max_y = std::max(0.0, std::ceil((height - visible) / scale_));
    {
        // Blocked so that a value clamped by setRange emits no change signal, which would reach
        // scrollContentsBy and report a viewport while the update is still under way.
        QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setRange(0, int(max_y));
        verticalScrollBar()->setPageStep(int(std::max(1.0, visible / scale_)));
    }
    // Loading or an empty list gives no horizontal range at all.
    const double width = loading || d.asset_manager->is_empty() ? 0.0 : list_width() + SCROLL_BAR_ROOM;
    {
        QSignalBlocker block(horizontalScrollBar());
        horizontalScrollBar()->setRange(0, int(std::max(0.0, width - viewport()->width())));
        horizontalScrollBar()->setPageStep(viewport()->width());
    }
    // The blocked range signals are what shows or hides the bars; lay them out here instead.
    if (ranges_before != std::pair(verticalScrollBar()->maximum(), horizontalScrollBar()->maximum())) {
        QEvent relayout(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &relayout);
    }
    header_->refresh();
    viewport()->update();
}

// x is taken in pixels. y is converted to scroll units and rounded, so with scale_ 3 a request for
// y = 10 lands on unit 3, an offset of 9. Both are clamped to the current ranges. A changed value
// reaches scrollContentsBy and from there report_viewport.
void AssetListView::scroll_to(double x, double y) {
    auto* horizontal = horizontalScrollBar();
    auto* vertical = verticalScrollBar();
    horizontal->setValue(int(std::clamp(x, 0.0, double(horizontal->maximum()))));
    vertical->setValue(int(std::clamp(std::round(y / scale_), 0.0, double(vertical->maximum()))));
}

// Deltas are in pixels and are added to the current pixel offsets.
void AssetListView::scroll_by(double dx, double dy) { scroll_to(horizontal_offset() + dx, vertical_offset() + dy); }

void AssetListView::scroll_header_to(double x) { header_->set_offset(x); }

// Maps a viewport point to content y and divides by ROW_HEIGHT, so with offset 0 a point 2.5 rows
// down gives row 2. Returns nothing while loading, above the content, or past the last visible
// row.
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
    // Same list_width plus scroll bar room that refresh uses for the range, although refresh uses
    // 0 when the list is empty.
    viewport_state.content_width = list_width() + SCROLL_BAR_ROOM;
    viewport_state.content_height = content_height();
    post_list(list::Scrolled{viewport_state});
}

// Rows are painted from the offsets rather than shifted, so the whole viewport is repainted and
// the new position reported.
void AssetListView::scrollContentsBy(int, int) {
    viewport()->update();
    report_viewport();
}

void AssetListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = viewport()->geometry();
    // The header takes the strip just above the viewport and spans the full contents width,
    // including the part over the vertical bar.
    header_->setGeometry(area.x(), area.y() - HEADER_HEIGHT, contentsRect().width(), HEADER_HEIGHT);
    // Ranges and overlays depend on the viewport size, so they are recomputed before the viewport
    // is reported.
    refresh();
    report_viewport();
}

void AssetListView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    refresh();
}

bool AssetListView::viewportEvent(QEvent* event) {
    // The row under the cursor shows the hover look; none while a column is dragged.
    std::optional<std::uint64_t> hovered;
    // Only mouse moves and Leave change the hover. Leave leaves hovered empty and so clears the
    // hover, as does any move while a column is being resized.
    if (event->type() == QEvent::MouseMove) {
        if (!app_.main_content.asset_list->resizing) {
            hovered = row_at(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
    } else if (event->type() != QEvent::Leave) {
        return QAbstractScrollArea::viewportEvent(event);
    }
    // Repaints only when the hovered row actually changes.
    if (hovered != hovered_row_) {
        hovered_row_ = hovered;
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void AssetListView::mousePressEvent(QMouseEvent* event) {
    const auto row = row_at(event->position().toPoint());
    // A menu opens only for a right press and release over the same row; any other press cancels.
    right_pressed_row_ = event->button() == Qt::RightButton ? row : std::nullopt;
    // A left press on a row posts RowClicked; a press below the last row posts nothing.
    if (event->button() == Qt::LeftButton && row) {
        post_list(list::RowClicked{*row});
    }
}

void AssetListView::mouseReleaseEvent(QMouseEvent* event) {
    // Every release clears the remembered row, so a right press can open a menu on no release but
    // the next one.
    const auto pressed = std::exchange(right_pressed_row_, std::nullopt);
    if (event->button() != Qt::RightButton || !pressed || row_at(event->position().toPoint()) != pressed) {
        return;
    }
    popup_menu(asset_row_menu(app_.description, *pressed), post_, this, event->globalPosition().toPoint());
}

void AssetListView::keyPressEvent(QKeyEvent* event) {
    // Arrows and page keys select and page through the window's key handling, not the scroll area's.
    event->ignore();
}

void AssetListView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Only a left double-click on an existing row posts ExportRow.
    if (auto row = row_at(event->position().toPoint())) {
        post_list(list::ExportRow{*row});
    }
}

void AssetListView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // The background is filled even while loading or empty, behind the spinner or the empty page.
    painter.fillRect(viewport()->rect(), to_qt(style::LIST_BODY.background.value()));
    const auto& d = app_.description;
    if (!d.loading && !d.asset_manager->is_empty()) {
        paint_rows(painter);
    }
}

void AssetListView::paint_rows(QPainter& painter) {
    const auto& d = app_.description;
    const double top = vertical_offset();
    const double left = horizontal_offset();
    const std::uint64_t count = d.asset_manager->visible_count();
    // first and end bound the rows in sight. With rows h high, top = 2.5h and a viewport 3h tall,
    // end = floor(5.5) + 1 = 6, so rows 2 through 5 are painted. end is capped at the visible
    // count.
    const auto first = static_cast<std::uint64_t>(top / ROW_HEIGHT);
    const auto end =
        std::min<std::uint64_t>(count, static_cast<std::uint64_t>((top + viewport()->height()) / ROW_HEIGHT) + 1);
    const double width = list_width();
    const QFontMetrics metrics(font());
    for (std::uint64_t row = first; row < end; ++row) {
        const double y = double(row) * ROW_HEIGHT - top;
        const bool selected = d.selection.contains(row);
        const auto status = hovered_row_ == row ? style::Status::Hovered : style::Status::Active;
        // The row box spans list_width, is shifted left by the horizontal offset, and takes the
        // selected, hovered or plain look.
        paint_box(painter, QRectF(-left, y, width, ROW_HEIGHT),
                  style::row_button(style::row_colour(row, selected), selected, status));
        const auto cells = d.asset_manager->row_info(row);
        double x = -left + 4.0;
        for (std::size_t column = 0; column < d.columns.size(); ++column) {
            const double cell_width = std::max(d.columns[column].width, MIN_COLUMN_WIDTH);
            // A row with fewer cells than columns leaves the rest blank but still steps x across
            // them.
            if (column < cells.size()) {
                painter.setPen(text_colour(selected, cells[column], d.columns[column]));
                const QRectF cell(x, y, cell_width, ROW_HEIGHT);
                // Names from the archive: no control in them may reorder or hide what the row shows.
                const QString text =
                    metrics.elidedText(to_qt(escape_controls(cells[column].text)), Qt::ElideRight, int(cell_width));
                painter.drawText(cell, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
            }
            x += cell_width + COLUMN_GAP;
        }
    }
}

}  // namespace quarn::ui
