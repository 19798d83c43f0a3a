/*
 * Paints a rounded square with a green gradient whose axis turns over time, and a darker inset on
 * top. The paints keep the animation going: while the window is active, each paint reads the clock
 * into t_ and arms the single-shot 33 ms timer that brings the next paint. Deactivation or hiding
 * stops the timer, which freezes t_.
 */
#include "quarn-app/ui/widgets/header_badge.hpp"

#include <cmath>
#include <numbers>

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "quarn-app/ui/styles/style_sheets.hpp"

namespace quarn::ui {

namespace {

constexpr double RADIUS = 8.0;
constexpr double RING = 2.0;
constexpr float RESTART_AFTER = 16'777'216.0f;  // seconds; t stays exact enough as a float below it

}  // namespace

HeaderBadge::HeaderBadge(QWidget* parent) : QWidget(parent), start_(Clock::now()) {
    setFixedSize(36, 36);
    frames_.setSingleShot(true);
    frames_.setInterval(33);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double HeaderBadge::angle(float t) {
    // One full turn every 5 seconds, wrapped below 2π: t = 2.5 gives π, and t = 7.5 gives π again.
    return std::fmod(double(t) / 5.0 * 2.0 * std::numbers::pi, 2.0 * std::numbers::pi);
}

bool HeaderBadge::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        focused_ = true;
        update();
    } else if (event->type() == QEvent::WindowDeactivate) {
        focused_ = false;
        frames_.stop();
    }
    return QWidget::event(event);
}

void HeaderBadge::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

void HeaderBadge::paintEvent(QPaintEvent*) {
    if (focused_) {
        const auto now = Clock::now();
        t_ = std::chrono::duration<float>(now - start_).count();
        // After RESTART_AFTER seconds the clock starts again from zero, so t_ stays in the range
        // where a float is precise enough.
        if (t_ > RESTART_AFTER) {
            start_ = now;
            t_ = 0.0f;
        }
        if (!frames_.isActive()) frames_.start();
    }
    const QRectF bounds = rect();
    const double a = angle(t_);
    const QPointF centre = bounds.center();
    // The gradient crosses the box along angle a. At a = 0 it runs from the left edge to the right
    // edge through the centre.
    const QPointF reach(std::cos(a) * bounds.width() / 2, std::sin(a) * bounds.height() / 2);
    QLinearGradient gradient(centre - reach, centre + reach);
    gradient.setColorAt(0.0, to_qt(style::GREEN));
    gradient.setColorAt(0.5, QColor::fromRgbF(0.070588, 0.411765, 0.211765));
    gradient.setColorAt(1.0, to_qt(style::GREEN));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(bounds, RADIUS, RADIUS);
    painter.setBrush(to_qt(style::GREY_113));
    // The inset's radius is reduced by RING, so the ring stays 2 pixels wide around the corners
    // too.
    painter.drawRoundedRect(bounds.adjusted(RING, RING, -RING, -RING), RADIUS - RING, RADIUS - RING);
}

}  // namespace quarn::ui
