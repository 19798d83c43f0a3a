/*
 * Animates the asset list's spinner. While it is shown, a 16 ms timer advances a SpinnerAnimation
 * and asks for a repaint, and the paint rebuilds the bar's path from the animation's arc only
 * after a step has cleared it. The animation alternates between an expanding and a contracting
 * arc, one cycle each, with the growth shaped by Easing::standard. The rotation is a 32-bit
 * fraction of a turn, so it wraps at each full turn.
 */
#include "quarn-app/ui/widgets/spinner.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>

namespace quarn::ui {

namespace {

constexpr int EASING_SAMPLES = 256;
constexpr double TURN = 4294967296.0;  // 2^32

double radians_to_degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

}  // namespace

const Easing& Easing::standard() {
    static const Easing easing = [] {
        Easing built;
        // The straight line the path ends with runs from (1, 1) to (1, 1) and adds no length.
        auto point = [](double t) {
            const double u = 1.0 - t;
            const double x = 3 * u * u * t * 0.2 + t * t * t;
            const double y = 3 * u * t * t + t * t * t;
            return std::pair{x, y};
        };
        double length = 0.0;
        auto previous = point(0.0);
        built.lengths_.push_back(0.0f);
        built.ys_.push_back(0.0f);
        for (int i = 1; i <= EASING_SAMPLES; ++i) {
            const auto next = point(double(i) / EASING_SAMPLES);
            length += std::hypot(next.first - previous.first, next.second - previous.second);
            built.lengths_.push_back(float(length));
            built.ys_.push_back(float(next.second));
            previous = next;
        }
        return built;
    }();
    return easing;
}

float Easing::y_at_x(float x) const {
    // The fraction is taken of the whole length, and lower_bound finds the first sample at or past
    // it; x 0.5 lands between the two samples around half the length, and y is interpolated
    // between them.
    const float target = std::clamp(x, 0.0f, 1.0f) * lengths_.back();
    const auto upper = std::lower_bound(lengths_.begin(), lengths_.end(), target);
    if (upper == lengths_.begin()) return ys_.front();
    if (upper == lengths_.end()) return ys_.back();
    const auto i = std::size_t(upper - lengths_.begin());
    const float span = lengths_[i] - lengths_[i - 1];
    // Two samples at the same length give a span of 0, so the earlier y is used instead of
    // dividing by zero.
    const float f = span > 0.0f ? (target - lengths_[i - 1]) / span : 0.0f;
    return ys_[i - 1] + (ys_[i] - ys_[i - 1]) * f;
}

void SpinnerAnimation::advance(Clock::time_point now, Clock::duration cycle, Clock::duration rotation_period) {
    using Seconds = std::chrono::duration<double>;
    const auto elapsed = now - start;
    // Rotation since the last step, in 2^-32 turns: a 16 ms step with a 2000 ms period is 0.008
    // turn, about 34,359,738 units.
    const double turns = Seconds(now - last).count() / Seconds(rotation_period).count() * TURN;
    // Clamped before the cast, so a clock that runs backwards adds nothing, and a gap of a full
    // period or more adds one unit short of a turn.
    const auto additional = turns <= 0.0 ? 0u : turns >= TURN - 1 ? 0xFFFFFFFFu : std::uint32_t(turns);
    if (elapsed > cycle) {
        if (kind == Kind::Expanding) {
            kind = Kind::Contracting;
            rotation += additional;
        } else {
            kind = Kind::Expanding;
            // A new expansion skips this step's elapsed rotation and adds the fixed step instead.
            rotation += CONTRACTED_STEP;
        }
        start = last = now;
        progress = 0.0f;
        return;
    }
    progress = float(Seconds(elapsed).count() / Seconds(cycle).count());
    rotation += additional;
    last = now;
}

std::pair<double, double> SpinnerAnimation::arc() const {
    const double s = rotation / TURN * 2.0 * std::numbers::pi;
    const double e = Easing::standard().y_at_x(progress);
    // Expanding grows the arc from MIN_ANGLE to MIN_ANGLE plus WRAP_ANGLE (2 pi - pi/8) as e goes
    // from 0 to 1; contracting keeps the end and moves the start by the same amount, shrinking
    // back to MIN_ANGLE.
    if (kind == Kind::Expanding) {
        return {s, s + MIN_ANGLE + WRAP_ANGLE * e};
    }
    return {s + WRAP_ANGLE * e, s + MIN_ANGLE + WRAP_ANGLE};
}

Spinner::Spinner(Look look, QWidget* parent)
    : QWidget(parent), look_(std::move(look)), animation_(SpinnerAnimation::Clock::now()) {
    setFixedSize(look_.size, look_.size);
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] { step(); });
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown anew: the animation starts over.
    animation_ = SpinnerAnimation(SpinnerAnimation::Clock::now());
    bar_.clear();
    frames_.start();
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

void Spinner::step() {
    animation_.advance(SpinnerAnimation::Clock::now(), look_.cycle, look_.rotation);
    bar_.clear();
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    // At size 48 and bar height 4 the radius is 20, so the 4-wide stroke reaches 22 and stays
    // inside the widget.
    const double radius = width() / 2.0 - look_.bar_height;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    if (bar_.isEmpty()) {
        // Angles grow clockwise on screen; Qt's grow counter-clockwise.
        const auto [from, to] = animation_.arc();
        bar_.arcMoveTo(circle, -radians_to_degrees(from));
        bar_.arcTo(circle, -radians_to_degrees(from), -radians_to_degrees(to - from));
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look_.track, look_.bar_height));
    painter.drawEllipse(circle);
    painter.setPen(QPen(look_.bar, look_.bar_height));
    painter.drawPath(bar_);
}

}  // namespace quarn::ui
