// The asset list's header: one cell per column with its title and sort glyph, and a divider after
// each that resizes the column when dragged. Follows the rows' horizontal scroll.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "quarn-app/app.hpp"

namespace quarn::ui {

class ColumnDivider;

class ListHeader : public QWidget {
public:
    using Post = std::function<void(AssetListMessage)>;

    ListHeader(const App& app, Post post, QWidget* parent);

    void set_offset(double x);
    // Places the dividers after the columns' current widths.
    void refresh();
    std::optional<std::size_t> column_at(double x) const;
    const std::vector<ColumnDivider*>& dividers() const { return dividers_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Left edge of each column's divider, in content coordinates.
    std::vector<double> divider_positions() const;

    const App& app_;
    Post post_;
    double offset_ = 0.0;
    std::vector<ColumnDivider*> dividers_;
};

}  // namespace quarn::ui
