// The splash window's right side: a faint 25-pixel grid with a small gold cube that tumbles for
// the intro's 3.072 seconds, then stands still. Each redraw during the intro asks for the next
// 16 ms later; after it, a redraw reports the intro's end. Nothing runs while it is hidden.
#pragma once

#include <chrono>
#include <functional>

#include <QTimer>
#include <QWidget>

namespace quarn::ui {

class GridBackground : public QWidget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::nanoseconds INTRO{3'071'999'999};

    GridBackground(std::function<void()> finished, QWidget* parent);

    // The cube's turn in degrees `elapsed` after the start: 0.96 degrees per whole 16 ms.
    static double angle(Clock::duration elapsed);

    bool animating() const { return frames_.isActive(); }
    double current_angle() const { return angle(last_tick_ - start_); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick(Clock::time_point now);

    std::function<void()> finished_;
    Clock::time_point start_;
    Clock::time_point last_tick_;
    QTimer frames_;
};

}  // namespace quarn::ui
