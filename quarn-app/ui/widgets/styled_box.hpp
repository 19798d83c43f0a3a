// A container painted with one of the shell's box styles: background, border and corners.
#pragma once

#include <QWidget>

#include "quarn-app/shell_styles.hpp"

namespace quarn::ui {

class StyledBox : public QWidget {
public:
    StyledBox(const style::Box& box, QWidget* parent);

    const style::Box& box() const { return box_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    style::Box box_;
};

}  // namespace quarn::ui
