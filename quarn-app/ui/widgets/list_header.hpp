// The asset list's header: one cell per column with its title, and a divider after each that
// resizes the column by dragging. Follows the rows' horizontal scroll.
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "quarn-app/app.hpp"

namespace quarn::ui {

class ListHeader : public QWidget {
public:
    using Post = std::function<void(AssetListMessage)>;

    ListHeader(const App& app, Post post, QWidget* parent);

    void set_offset(double x);
    // The column whose divider lies under `x` (widget coordinates), if any.
    std::optional<std::size_t> divider_at(double x) const;
    std::optional<std::size_t> column_at(double x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Left edge of each column's divider, in content coordinates.
    std::vector<double> divider_positions() const;

    const App& app_;
    Post post_;
    double offset_ = 0.0;
    std::optional<std::size_t> dragging_;
    double drag_x_ = 0.0;
};

}  // namespace quarn::ui
