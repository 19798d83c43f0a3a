// The asset list: a header of column titles with dividers to drag, and the shown rows of the
// catalogue. Paints only the rows in sight and asks the AssetManager for those rows alone, so a
// list of any length scrolls at the same cost; offsets are kept in doubles, so lists taller than
// Qt's widget limit still reach their last row.
#pragma once

#include <functional>

#include <QAbstractScrollArea>
#include <QTimer>

#include "quarn-app/app.hpp"

namespace quarn::ui {

class ListHeader;

class AssetListView : public QAbstractScrollArea {
public:
    using Post = std::function<void(Message)>;

    AssetListView(const App& app, Post post, QWidget* parent = nullptr);

    // Brings the scroll range and the painted rows up to date with the state.
    void refresh();
    void scroll_to(double x, double y);
    void scroll_by(double dx, double dy);
    void scroll_header_to(double x);

    // The first row at the top of the view, and the vertical offset in pixels.
    double vertical_offset() const;
    double horizontal_offset() const;
    // The row under a point of the viewport, if any.
    std::optional<std::uint64_t> row_at(QPoint point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void post_list(AssetListMessage message);
    void report_viewport();
    double list_width() const;
    double content_height() const;
    void paint_rows(QPainter& painter);
    void paint_empty(QPainter& painter);

    const App& app_;
    Post post_;
    ListHeader* header_;
    QTimer spinner_;
    // Scroll bars count in units of `scale_` pixels, so an offset past 2^31 pixels still fits.
    double scale_ = 1.0;
};

}  // namespace quarn::ui
