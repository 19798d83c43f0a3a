// The handle between two header cells of the asset list: a 4 x 26 bar that resizes the column to
// its left when dragged with the left button. The widget reaches 5 pixels past the bar on either
// side, so the bar is easy to grab; a drag reports each move wherever the cursor goes.
#pragma once

#include <cstdint>
#include <functional>

#include <QWidget>

#include "quarn-app/component_message.hpp"

namespace quarn::ui {

class ColumnDivider : public QWidget {
public:
    static constexpr int WIDTH = 4;
    static constexpr int HEIGHT = 26;
    static constexpr int GRAB_MARGIN = 5;

    using Post = std::function<void(AssetListMessage)>;

    ColumnDivider(std::uint64_t column, Post post, QWidget* parent);

    // Places the bar's left edge at `x`, its top at `y`, in the parent's coordinates.
    void place_bar(int x, int y);

    std::uint64_t column() const { return column_; }
    bool dragging() const { return dragging_; }
    bool hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void set_hovered(bool hovered);
    void update_cursor();

    std::uint64_t column_;
    Post post_;
    bool dragging_ = false;
    bool hovered_ = false;
    double drag_x_ = 0.0;  // window x of the last reported drag step
};

}  // namespace quarn::ui
