// The splash window's right side: a faint 25-pixel grid with a small gold cube that tumbles for
// the intro's 3.072 seconds; the intro's end is reported once. Animates only while visible.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace quarn::ui {

class GridBackground : public QWidget {
public:
    static constexpr qint64 INTRO_MS = 3072;

    GridBackground(std::function<void()> finished, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    std::function<void()> finished_;
    QElapsedTimer clock_;
    QTimer frames_;
    bool reported_ = false;
};

}  // namespace quarn::ui
