// The loading indicator of the asset list: a circular track with an arc that grows along an
// easing, then shrinks from its start end, while the whole turns. Steps every 16 ms while visible
// and rebuilds its picture only after a step.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace quarn::ui {

// A path through the unit square, sampled by the fraction of its length.
class Easing {
public:
    // From (0, 0) along the cubic with control points (0.2, 0) and (0, 1) to (1, 1).
    static const Easing& standard();

    // The y of the point at the fraction `x` (clamped to 0..1) of the path's length.
    float y_at_x(float x) const;

private:
    Easing() = default;
    std::vector<float> lengths_;  // running length at each sample
    std::vector<float> ys_;
};

struct SpinnerAnimation {
    using Clock = std::chrono::steady_clock;
    static constexpr double MIN_ANGLE = 0.392699;   // pi / 8
    static constexpr double WRAP_ANGLE = 5.497787;  // 2 pi - pi / 4
    // A 1/80 turn plus the wrap angle's share of a turn, in units of 2^-32 turns.
    static constexpr std::uint32_t CONTRACTED_STEP = 3'811'783'475u;

    enum class Kind : std::uint8_t { Expanding = 0, Contracting = 1 };

    explicit SpinnerAnimation(Clock::time_point now) : start(now), last(now) {}

    // One animation step at `now`.
    void advance(Clock::time_point now, Clock::duration cycle, Clock::duration rotation_period);

    // The bar's arc in radians: where it starts and where it ends.
    std::pair<double, double> arc() const;

    Kind kind = Kind::Expanding;
    Clock::time_point start;
    Clock::time_point last;
    float progress = 0.0f;
    std::uint32_t rotation = 0;  // a fraction of a turn in units of 2^-32
};

class Spinner : public QWidget {
public:
    struct Look {
        std::chrono::milliseconds cycle{1000};
        std::chrono::milliseconds rotation{2000};
        QColor track;
        QColor bar;
        int size = 48;
        double bar_height = 4.0;
    };

    Spinner(Look look, QWidget* parent);

    const SpinnerAnimation& animation() const { return animation_; }
    bool animating() const { return frames_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();

    Look look_;
    SpinnerAnimation animation_;
    QTimer frames_;
    QPainterPath bar_;  // empty until drawn after a step
};

}  // namespace quarn::ui
