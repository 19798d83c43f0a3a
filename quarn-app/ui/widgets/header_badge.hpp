// The ring behind the top bar's header picture: a rounded square filled with a green gradient
// that turns once every 5 seconds, under a dark inset. Turns at about 30 frames a second while
// its window has the focus and stands still otherwise.
#pragma once

#include <chrono>

#include <QTimer>
#include <QWidget>

namespace quarn::ui {

class HeaderBadge : public QWidget {
public:
    using Clock = std::chrono::steady_clock;

    explicit HeaderBadge(QWidget* parent);

    // The gradient's angle in radians `t` seconds after the start.
    static double angle(float t);

    float t() const { return t_; }
    bool focused() const { return focused_; }
    bool animating() const { return frames_.isActive(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Clock::time_point start_;
    float t_ = 0.0f;
    bool focused_ = true;
    QTimer frames_;
};

}  // namespace quarn::ui
