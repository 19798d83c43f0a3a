// A checkbox in the shell's look. A style sheet that colours the box also drops the platform's
// check mark, so the mark of a checked box is drawn here, over the styled box.
#pragma once

#include <QCheckBox>

namespace quarn::ui {

class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& label, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quarn::ui
