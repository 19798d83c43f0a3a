// The asset list: a header of column titles with dividers to drag, and the shown rows of the
// catalogue. Paints only the rows in sight and asks the AssetManager for those rows alone, so a
// list of any length scrolls at the same cost; offsets are kept in doubles, so lists taller than
// Qt's widget limit still reach their last row.
#pragma once

#include <functional>

#include <QAbstractScrollArea>

#include "quarn-app/app.hpp"

class QLabel;
class QPushButton;

namespace quarn::ui {

class ListHeader;
class Spinner;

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

    ListHeader& header() { return *header_; }
    // Shown while a load runs.
    Spinner* spinner() const { return spinner_; }
    // Shown over an empty list: its message and, when there is one, "Load Last File".
    QWidget& empty_page() const { return *empty_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void post_list(AssetListMessage message);
    void report_viewport();
    double list_width() const;
    double content_height() const;
    void paint_rows(QPainter& painter);
    void build_empty_page();
    void place_overlays();

    const App& app_;
    Post post_;
    ListHeader* header_;
    Spinner* spinner_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* empty_message_ = nullptr;
    QPushButton* load_last_ = nullptr;
    std::optional<std::uint64_t> hovered_row_;
    std::optional<std::uint64_t> right_pressed_row_;
    // Scroll bars count in units of `scale_` pixels, so an offset past 2^31 pixels still fits.
    double scale_ = 1.0;
};

}  // namespace quarn::ui
