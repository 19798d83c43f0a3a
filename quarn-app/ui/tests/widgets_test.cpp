/*
 * Checks the shell's custom widgets: the spinner's timing and arc through SpinnerAnimation alone,
 * the grid background's turn angle and painted pixels, the column divider's grab area, drag
 * messages and cursor, and how much context menu separators stand out. Tests that build widgets
 * first call testing::qt_application() and then read either widget state or the pixels of a grab()
 * image.
 */
#include <cmath>
#include <vector>

#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include "quarn-app/ui/styles/style_sheets.hpp"
#include "quarn-app/ui/tests/mouse.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/widgets/column_divider.hpp"
#include "quarn-app/ui/widgets/context_menu.hpp"
#include "quarn-app/ui/widgets/grid_background.hpp"
#include "quarn-app/ui/widgets/spinner.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;
using Kind = SpinnerAnimation::Kind;

// Rotation counts a full turn as 2^32. The expected values fit advance(now, 1s, 2s) moving one
// phase per second and one turn per two seconds, so 500 ms gives half progress and 2^30. Crossing
// the end of a phase switches the kind and restarts progress at 0. The last row expects
// CONTRACTED_STEP added to 0xE0000000, the value at 1750 ms, rather than a turn based on time.
TEST(Spinner, GrowsThenShrinksThenGrowsAgainWhileItTurns) {
    const auto t0 = SpinnerAnimation::Clock::time_point{} + 10s;
    SpinnerAnimation animation(t0);
    const struct {
        std::chrono::milliseconds at;
        Kind kind;
        float progress;
        std::uint32_t rotation;
    } steps[] = {
        {500ms, Kind::Expanding, 0.5f, 1u << 30},       // a quarter turn in half a second
        {1000ms, Kind::Expanding, 1.0f, 1u << 31},      // not past the cycle yet
        {1250ms, Kind::Contracting, 0.0f, 0xA0000000},  // past it: contracting, still turning
        {1750ms, Kind::Contracting, 0.5f, 0xE0000000},
        {2500ms, Kind::Expanding, 0.0f, 0xE0000000u + SpinnerAnimation::CONTRACTED_STEP},
    };
    for (const auto& step : steps) {
        animation.advance(t0 + step.at, 1s, 2s);
        EXPECT_EQ(animation.kind, step.kind) << step.at.count();
        EXPECT_FLOAT_EQ(animation.progress, step.progress) << step.at.count();
        EXPECT_EQ(animation.rotation, step.rotation) << step.at.count();
    }
}

// Just past the one-second phase, a contraction becomes an expansion and adds CONTRACTED_STEP to
// the rotation. Starting from 500,000,000, the sum passes 2^32, so the uint32 wraps and lands at
// 16,816,179.
TEST(Spinner, ContractedStepWrapsAround) {
    const auto t0 = SpinnerAnimation::Clock::time_point{};
    SpinnerAnimation animation(t0);
    animation.kind = Kind::Contracting;
    animation.rotation = 500'000'000;
    animation.advance(t0 + 1001ms, 1s, 2s);
    EXPECT_EQ(animation.kind, Kind::Expanding);
    EXPECT_EQ(animation.rotation, 16'816'179u);
}

// The easing must run from 0 to 1 without ever falling, checked at 21 evenly spaced points. The
// table then pins the arc's ends. While expanding, the start stays at 0 and the end grows from
// MIN_ANGLE to MIN_ANGLE + WRAP_ANGLE. While contracting, the end stays there and the start moves
// up by WRAP_ANGLE, leaving an arc MIN_ANGLE long.
TEST(Spinner, ArcGrowsAlongTheEasingAndShrinksFromItsStart) {
    const auto& easing = Easing::standard();
    EXPECT_FLOAT_EQ(easing.y_at_x(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(easing.y_at_x(1.0f), 1.0f);
    float previous = 0.0f;
    for (int i = 1; i <= 20; ++i) {
        const float y = easing.y_at_x(i / 20.0f);
        EXPECT_GE(y, previous);
        previous = y;
    }
    SpinnerAnimation animation(SpinnerAnimation::Clock::time_point{});
    const double min = SpinnerAnimation::MIN_ANGLE;
    const double wrap = SpinnerAnimation::WRAP_ANGLE;
    const struct {
        Kind kind;
        float progress;
        double from;
        double to;
    } cases[] = {
        {Kind::Expanding, 0.0f, 0.0, min},
        {Kind::Expanding, 1.0f, 0.0, min + wrap},
        {Kind::Contracting, 0.0f, 0.0, min + wrap},
        {Kind::Contracting, 1.0f, wrap, min + wrap},
    };
    for (const auto& c : cases) {
        animation.kind = c.kind;
        animation.progress = c.progress;
        const auto [from, to] = animation.arc();
        EXPECT_NEAR(from, c.from, 1e-5);
        EXPECT_NEAR(to, c.to, 1e-5);
    }
}

// The animation runs only while the spinner is shown: rotation must leave 0 within two seconds of
// event processing, and hiding the spinner must stop it.
TEST(Spinner, AnimatesOnlyWhileShown) {
    testing::qt_application();
    QWidget window;
    window.resize(100, 100);
    Spinner spinner({.track = Qt::black, .bar = Qt::blue}, &window);
    window.show();
    EXPECT_TRUE(spinner.animating());
    ASSERT_TRUE(testing::process_events_until([&] { return spinner.animation().rotation != 0; }, 2s));
    spinner.hide();
    EXPECT_FALSE(spinner.animating());
}

// The angle moves in whole 16 ms ticks of 0.96 degrees. So 15 ms is still 0, 1000 ms is 62 ticks
// or 59.52 degrees, and 3072 ms is 192 ticks or 184.32 degrees.
TEST(GridBackground, CubeTurnsInWholeSixteenMillisecondSteps) {
    const struct {
        std::chrono::milliseconds elapsed;
        double degrees;
    } cases[] = {{0ms, 0.0}, {15ms, 0.0}, {16ms, 0.96}, {1000ms, 59.52}, {3072ms, 184.32}};
    for (const auto& c : cases) {
        EXPECT_NEAR(GridBackground::angle(c.elapsed), c.degrees, 1e-9) << c.elapsed.count();
    }
}

TEST(GridBackground, DrawsTheGridWithEveryFourthLineStronger) {
    testing::qt_application();
    QWidget window;
    window.resize(200, 200);
    GridBackground grid([] {}, &window);
    grid.setGeometry(0, 0, 200, 200);
    window.show();
    const QImage image = grid.grab().toImage();
    // Away from the cube: the line at 75 is stronger than those at 50 and 100.
    const int y = 190;
    // Contrast is measured against x = 60, which lies between grid lines, on a row low enough to
    // miss the cube.
    auto contrast = [&](int x) { return std::abs(image.pixelColor(x, y).redF() - image.pixelColor(60, y).redF()); };
    EXPECT_GT(contrast(75), contrast(50));
    EXPECT_GT(contrast(50), 0.01);
    EXPECT_EQ(image.pixelColor(50, y).rgb(), image.pixelColor(100, y).rgb());
    // The cube square-on at the start, gold, around ((w / 2 + x) / 2, h / 2 + y) = (50, 100).
    const QColor centre = image.pixelColor(50, 110);
    // Gold shows as a strong red channel with little blue.
    EXPECT_GT(centre.redF(), 0.7);
    EXPECT_LT(centre.blueF(), 0.3);
}

// Each instance holds a fresh divider for column 2 with its bar at (100, 10), and keeps every
// message it posts in posted, so no case sees another case's messages.
struct DividerWindow {
    DividerWindow() {
        window.resize(300, 60);
        divider = new ColumnDivider(
            2, [this](AssetListMessage message) { posted.push_back(message); }, &window);
        divider->place_bar(100, 10);
        window.show();
    }
    QWidget window;
    ColumnDivider* divider = nullptr;
    std::vector<AssetListMessage> posted;
};

TEST(ColumnDivider, GrabsFivePixelsBesideTheBarAndNoneAboveIt) {
    testing::qt_application();
    const struct {
        QPoint press;
        bool drags;
    } cases[] = {
        {{96, 20}, true},    // 4 pixels left of the bar
        {{94, 20}, false},   // 6 pixels left
        {{108, 20}, true},   // 4 pixels right of its right edge
        {{101, 9}, false},   // 1 pixel above
        {{101, 35}, true},   // its last row
        {{101, 36}, false},  // below
    };
    // Going by the cases, the grab area reaches 5 pixels past each side of the bar and covers only
    // rows 10 through 35. A press that grabs posts exactly one ColumnResizeStarted for column 2;
    // any other press posts nothing.
    for (const auto& c : cases) {
        DividerWindow w;
        testing::Mouse mouse(w.window);
        mouse.press(c.press);
        EXPECT_EQ(w.divider->dragging(), c.drags) << c.press.x() << "," << c.press.y();
        ASSERT_EQ(w.posted.size(), c.drags ? 1u : 0u);
        if (c.drags) {
            EXPECT_EQ(std::get<list::ColumnResizeStarted>(w.posted[0]).column, 2u);
        }
    }
}

TEST(ColumnDivider, DragReportsEachStepAndOnlyTheLeftReleaseEndsIt) {
    testing::qt_application();
    DividerWindow w;
    testing::Mouse mouse(w.window);
    mouse.press({100, 20});
    mouse.move({90, 20});
    mouse.move({95, 50});  // off the divider: a drag follows the cursor anywhere
    mouse.release({95, 50}, Qt::RightButton);
    EXPECT_TRUE(w.divider->dragging());
    mouse.release({95, 50});
    EXPECT_FALSE(w.divider->dragging());
    mouse.move({200, 20});

    // The four messages are the start, a move of -10 (from 100 to 90), a move of +5 (from 90 to
    // 95) and the end. The right release and the move after the left release post nothing.
    ASSERT_EQ(w.posted.size(), 4u);
    EXPECT_FLOAT_EQ(std::get<list::ColumnResized>(w.posted[1]).delta, -10.0f);
    EXPECT_FLOAT_EQ(std::get<list::ColumnResized>(w.posted[2]).delta, 5.0f);
    EXPECT_EQ(std::get<list::ColumnResizeEnded>(w.posted[3]).column, 2u);
}

TEST(ColumnDivider, ShowsTheResizeCursorOverItsGrabArea) {
    testing::qt_application();
    DividerWindow w;
    // Before any enter event the cursor is not the resize shape. An enter event sent straight to
    // the divider marks it hovered and sets SizeHorCursor.
    EXPECT_NE(w.divider->cursor().shape(), Qt::SizeHorCursor);
    QEnterEvent enter(QPointF(7, 10), QPointF(102, 20), QPointF(102, 20));
    QApplication::sendEvent(w.divider, &enter);
    EXPECT_TRUE(w.divider->hovered());
    EXPECT_EQ(w.divider->cursor().shape(), Qt::SizeHorCursor);
}

TEST(ContextMenu, SeparatorsStandOutFromTheMenu) {
    testing::qt_application();
    QWidget parent;
    parent.show();
    // The middle entry, with an empty label and no message, is the separator that is read back
    // below as actions()[1].
    const std::vector<MenuEntry> entries{
        {"Export", {}, Message{message::Nothing{}}}, {"", {}, std::nullopt}, {"Copy", {}, Message{message::Nothing{}}}};
    QMenu* menu = build_menu(
        entries, [](Message) {}, &parent);
    menu->setPalette(theme_palette());
    menu->popup(QPoint(10, 10));
    testing::process_events_until([menu] { return menu->isVisible(); }, 1s);

    const QImage shown = menu->grab().toImage();
    const QRect separator = menu->actionGeometry(menu->actions()[1]);
    int darkest = 255;
    int brightest = 0;
    // The grey range down the separator's middle column must exceed 60, so its line shows against
    // the menu background in the theme palette.
    for (int y = separator.top(); y <= separator.bottom(); ++y) {
        const int grey = qGray(shown.pixel(separator.center().x(), y));
        darkest = std::min(darkest, grey);
        brightest = std::max(brightest, grey);
    }
    EXPECT_GT(brightest - darkest, 60);
    menu->close();
}

}  // namespace
}  // namespace quarn::ui
