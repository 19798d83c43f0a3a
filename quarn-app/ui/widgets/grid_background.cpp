/*
 * Paints a faint grid and a shaded cube that turns, driving its own frames. Each paint calls tick,
 * which during the intro stamps last_tick_ and arms the single-shot 16 ms timer; the timer's
 * timeout calls update, which brings the next paint. Once the intro has passed, each paint calls
 * finished_ and the cube keeps the pose of the last stamp. Hiding stops the timer, and a paint
 * within the intro starts it again.
 */
#include "quarn-app/ui/widgets/grid_background.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <QPainter>

namespace quarn::ui {

namespace {

constexpr double GRID = 25.0;

struct Face {
    std::array<std::array<double, 3>, 4> corners;
    QColor colour;
};

const QColor DARK_GOLD(180, 123, 7);
const QColor LIGHT_GOLD(228, 171, 55);
const QColor MID_GOLD(212, 155, 39);

// Six square faces of a 100-unit cube centred on the origin; opposite faces share a shade.
const std::array<Face, 6> CUBE = {{
    {{{{-50, -50, -50}, {50, -50, -50}, {50, -50, 50}, {-50, -50, 50}}}, DARK_GOLD},
    {{{{50, -50, -50}, {50, 50, -50}, {50, 50, 50}, {50, -50, 50}}}, LIGHT_GOLD},
    {{{{50, 50, -50}, {-50, 50, -50}, {-50, 50, 50}, {50, 50, 50}}}, DARK_GOLD},
    {{{{-50, 50, -50}, {-50, -50, -50}, {-50, -50, 50}, {-50, 50, 50}}}, LIGHT_GOLD},
    {{{{-50, -50, -50}, {50, -50, -50}, {50, 50, -50}, {-50, 50, -50}}}, MID_GOLD},
    {{{{-50, -50, 50}, {50, -50, 50}, {50, 50, 50}, {-50, 50, 50}}}, MID_GOLD},
}};

}  // namespace

GridBackground::GridBackground(std::function<void()> finished, QWidget* parent)
    : QWidget(parent), finished_(std::move(finished)), start_(Clock::now()), last_tick_(start_) {
    frames_.setSingleShot(true);
    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

double GridBackground::angle(Clock::duration elapsed) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // Integer division moves the angle in whole 16 ms steps. 100 ms gives 6 steps, or 5.76
    // degrees; the last stamp inside the intro, 3071 ms, gives 191 steps, or 183.36 degrees.
    return double(ms / 16) * 0.96;
}

void GridBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

void GridBackground::tick(Clock::time_point now) {
    if (now - start_ <= INTRO) {
        last_tick_ = now;
        if (!frames_.isActive()) {
            frames_.start();
        }
        return;
    }
    finished_();
}

void GridBackground::paintEvent(QPaintEvent*) {
    tick(Clock::now());
    const double w = width();
    const double h = height();
    // A zero-sized widget still ticks but draws nothing.
    if (w < 1 || h < 1) {
        return;
    }
    QPainter painter(this);
    // Lines run until both width and height are covered; every fourth line (k = 3, 7, ...) is
    // drawn more opaque.
    for (int k = 0; k * GRID <= w || k * GRID <= h; ++k) {
        const double m = k * GRID;
        painter.setPen(QPen(QColor::fromRgbF(0.2, 0.2, 0.2, k % 4 == 3 ? 0.5 : 0.2), 1));
        painter.drawLine(QPointF(m, 0), QPointF(m, h));
        painter.drawLine(QPointF(0, m), QPointF(w, m));
    }

    const double theta = current_angle() * std::numbers::pi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // A turn about z, then one about x.
    const double rotation[3][3] = {{c, -s, 0}, {s * c, c * c, -s}, {s * s, s * c, c}};
    // The centre follows the widget's place in its window, as in the splash's layout.
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    const QPointF centre((w / 2 + origin.x()) / 2, h / 2 + origin.y());
    struct Projected {
        QPolygonF polygon;
        double depth = 0.0;
        QColor colour;
    };
    std::array<Projected, 6> faces;
    for (std::size_t f = 0; f < CUBE.size(); ++f) {
        faces[f].colour = CUBE[f].colour;
        for (const auto& corner : CUBE[f].corners) {
            double rotated[3] = {};
            for (int row = 0; row < 3; ++row) {
                rotated[row] =
                    rotation[row][0] * corner[0] + rotation[row][1] * corner[1] + rotation[row][2] * corner[2];
            }
            faces[f].polygon << centre + QPointF(rotated[0], rotated[1]);
            // A face's depth is the mean z of its four rotated corners.
            faces[f].depth += rotated[2] / 4;
        }
    }
    // Faces are painted in increasing depth, so each later face covers the ones before it; ties
    // keep the CUBE order.
    std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.depth < b.depth; });
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const auto& face : faces) {
        painter.setBrush(face.colour);
        painter.drawPolygon(face.polygon);
    }
}

}  // namespace quarn::ui
