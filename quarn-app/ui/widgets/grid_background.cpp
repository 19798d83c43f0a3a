#include "quarn-app/ui/widgets/grid_background.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "quarn-app/ui/styles/colours.hpp"

namespace quarn::ui {

namespace {

constexpr double GRID = 25.0;
constexpr double CUBE = 40.0;

}  // namespace

GridBackground::GridBackground(std::function<void()> finished, QWidget* parent)
    : QWidget(parent), finished_(std::move(finished)) {
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
}

void GridBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!clock_.isValid()) {
        clock_.start();
    }
    if (!reported_) {
        frames_.start();
    }
}

void GridBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

void GridBackground::tick() {
    update();
    if (clock_.elapsed() >= INTRO_MS && !reported_) {
        reported_ = true;
        frames_.stop();
        finished_();
    }
}

void GridBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), colours::WINDOW);
    painter.setPen(QPen(colours::grey(1.0, 0.05), 1));
    for (double x = 0.5; x < width(); x += GRID) {
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
    }
    for (double y = 0.5; y < height(); y += GRID) {
        painter.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    // The cube tumbles and settles as the intro ends.
    const double t = clock_.isValid() ? std::min<double>(clock_.elapsed(), INTRO_MS) / INTRO_MS : 1.0;
    const double ease = 1.0 - std::pow(1.0 - t, 3.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate((1.0 - ease) * 720.0);
    painter.setPen(QPen(colours::GOLD.lighter(130), 1.5));
    painter.setBrush(colours::GOLD);
    painter.drawRect(QRectF(-CUBE / 2, -CUBE / 2, CUBE, CUBE));
    painter.setBrush(colours::GOLD.darker(140));
    painter.drawPolygon(QPolygonF({QPointF(-CUBE / 2, -CUBE / 2), QPointF(-CUBE / 4, -CUBE * 0.75),
                                   QPointF(CUBE * 0.75, -CUBE * 0.75), QPointF(CUBE / 2, -CUBE / 2)}));
}

}  // namespace quarn::ui
