// The viewport widget on the GPU: the bounds it reports, the view keys, the wheel and drags as
// viewport messages, and frames rendered while its viewport is dirty.
#include "quarn-app/ui/widgets/viewport_overlay.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-gpu/tests/vulkan_validation.hpp"

namespace quarn::ui {
namespace {

namespace vm = viewport_message;

// A window with a text field, a button and the overlay below them; what the overlay posts is
// collected and can be applied to its viewport.
class OverlayTest : public testing::GpuTest {
protected:
    void SetUp() override {
        testing::GpuTest::SetUp();
        auto created = Viewport::create();
        ASSERT_TRUE(created) << created.error().message;
        viewport.emplace(std::move(*created));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(10, 10, 10, 10);
        field = new QLineEdit(&window);
        button = new QPushButton("button", &window);
        overlay = new ViewportOverlay([this](Message message) { posted.push_back(std::move(message)); }, &window);
        column->addWidget(field);
        column->addWidget(button);
        column->addWidget(overlay, 1);
        window.resize(300, 240);
        window.show();
        overlay->set_viewport(&*viewport);
    }

    // The viewport messages posted since the last call.
    std::vector<ViewportMessage> take() {
        std::vector<ViewportMessage> messages;
        for (auto& message : std::exchange(posted, {})) {
            auto& host = std::get<message::PreviewHost>(message);
            auto& content = std::get<main_window::Content>(host.message);
            auto& preview = std::get<component::Preview>(content.message);
            messages.push_back(std::get<preview_message::Viewport>(preview.message).message);
        }
        return messages;
    }

    // Hands the posted messages to the viewport, as the preview component does.
    void apply() {
        for (const auto& message : take()) {
            viewport->handle_input(message, 10000.0f, PreviewControls::Maya);
        }
        overlay->set_viewport(&*viewport);
    }

    void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QKeySequence(key).toString().toLower());
        QApplication::sendEvent(target, &press);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton which, Qt::MouseButtons held) {
        const QPointF global = overlay->mapToGlobal(at);
        QMouseEvent event(type, at, overlay->mapTo(&window, at), global, which, held, Qt::NoModifier);
        QApplication::sendEvent(overlay, &event);
    }

    bool qt = (testing::qt_application(), true);
    QWidget window;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    ViewportOverlay* overlay = nullptr;
    std::optional<Viewport> viewport;
    std::vector<Message> posted;
};

TEST_F(OverlayTest, ReportsItsBoundsOnceAndAgainWhenMoved) {
    auto messages = take();
    ASSERT_EQ(messages.size(), 1u);
    const auto resize = std::get<vm::Resize>(messages[0]);
    const ViewportBounds bounds = overlay->window_bounds();
    EXPECT_EQ(resize.x, 10.0f);
    EXPECT_EQ(resize.y, bounds.y);
    EXPECT_EQ(resize.width, float(overlay->width()));
    EXPECT_EQ(resize.height, float(overlay->height()));
    viewport->handle_input(messages[0], 10000.0f, PreviewControls::Maya);
    overlay->set_viewport(&*viewport);
    EXPECT_TRUE(take().empty());

    // A new place is a new bounds too.
    window.layout()->setContentsMargins(20, 10, 10, 10);
    window.layout()->activate();
    messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<vm::Resize>(messages[0]).x, 20.0f);
}

TEST_F(OverlayTest, ViewKeysWithoutModifiersAnywhereButInATextField) {
    apply();
    struct Case {
        QWidget* target;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::size_t message;  // index of the expected ViewportMessage alternative; 0: none
    };
    const Case cases[] = {
        {overlay, Qt::Key_B, Qt::NoModifier, ViewportMessage(vm::ToggleBones{}).index()},
        {overlay, Qt::Key_W, Qt::NoModifier, ViewportMessage(vm::ToggleWireframe{}).index()},
        {overlay, Qt::Key_M, Qt::NoModifier, ViewportMessage(vm::ToggleShaded{}).index()},
        {overlay, Qt::Key_G, Qt::NoModifier, ViewportMessage(vm::ToggleGrid{}).index()},
        {overlay, Qt::Key_R, Qt::NoModifier, ViewportMessage(vm::ResetView{}).index()},
        {overlay, Qt::Key_N, Qt::NoModifier, ViewportMessage(vm::CycleImage{}).index()},
        {overlay, Qt::Key_X, Qt::NoModifier, 0},
        {overlay, Qt::Key_B, Qt::ControlModifier, 0},
        {overlay, Qt::Key_B, Qt::ShiftModifier, 0},
        {overlay, Qt::Key_B, Qt::AltModifier, 0},
        // A button leaves the key to its window, where the overlay takes it.
        {button, Qt::Key_B, Qt::NoModifier, ViewportMessage(vm::ToggleBones{}).index()},
        // A text field types it.
        {field, Qt::Key_B, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        key(c.target, c.key, c.modifiers);
        const auto messages = take();
        if (c.message == 0) {
            EXPECT_TRUE(messages.empty()) << c.key << " " << c.modifiers;
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.key << " " << c.modifiers;
            EXPECT_EQ(messages[0].index(), c.message) << c.key;
        }
    }
    EXPECT_EQ(field->text(), "b");
}

TEST_F(OverlayTest, WheelAndDragsFromAPressInsideUntilRelease) {
    apply();
    QWheelEvent wheel(QPointF(20, 20), overlay->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(overlay, &wheel);
    auto messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::get<vm::Wheel>(messages[0]).delta, 2.0f);

    const QPointF origin = overlay->mapTo(&window, QPointF(0, 0));
    mouse(QEvent::MouseMove, {30, 30}, Qt::NoButton, Qt::NoButton);  // a plain move over it
    mouse(QEvent::MouseButtonPress, {30, 30}, Qt::RightButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {40, 25}, Qt::NoButton, Qt::RightButton);
    mouse(QEvent::MouseMove, {40, -5}, Qt::NoButton, Qt::RightButton);  // out of the overlay
    mouse(QEvent::MouseMove, {35, 20}, Qt::NoButton, Qt::RightButton);  // and back
    mouse(QEvent::MouseButtonRelease, {35, 20}, Qt::RightButton, Qt::NoButton);
    mouse(QEvent::MouseMove, {35, -5}, Qt::NoButton, Qt::NoButton);  // outside, no button: nothing
    messages = take();
    ASSERT_EQ(messages.size(), 4u);
    const auto first = std::get<vm::Drag>(messages[0]);
    EXPECT_FALSE(first.button);
    EXPECT_EQ(first.dx, -float(origin.x() + 30));  // from (0, 0), where no drag was yet
    struct Step {
        float dx, dy;
    };
    const Step steps[] = {{-10, 5}, {0, 30}, {5, -25}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto drag = std::get<vm::Drag>(messages[i + 1]);
        EXPECT_EQ(drag.button, MouseButton::Right) << i;
        EXPECT_EQ(drag.dx, steps[i].dx) << i;
        EXPECT_EQ(drag.dy, steps[i].dy) << i;
        EXPECT_EQ(drag.modifiers, 0) << i;
    }
}

TEST_F(OverlayTest, RendersWhileDirtyAndShowsTheFrame) {
    apply();
    ASSERT_TRUE(viewport->dirty_since);
    const QImage first = overlay->grab().toImage();
    auto messages = take();
    ASSERT_EQ(messages.size(), 1u);
    const auto& ready = std::get<vm::FrameReady>(messages[0]);
    ASSERT_TRUE(ready.frame);
    EXPECT_EQ(ready.frame->width, std::uint32_t(overlay->width()));
    EXPECT_EQ(ready.frame->height, std::uint32_t(overlay->height()));
    // The picture is the frame: the background above the horizon.
    const QColor sky = first.pixelColor(1, 1);
    EXPECT_EQ(sky, QColor(17, 17, 17));
    viewport->handle_input(messages[0], 10000.0f, PreviewControls::Maya);
    overlay->set_viewport(&*viewport);
    EXPECT_FALSE(viewport->dirty_since);
    overlay->grab();
    EXPECT_TRUE(take().empty());  // nothing new to render

    // Input makes it dirty again, and the next paint renders.
    key(overlay, Qt::Key_G);
    apply();
    overlay->grab();
    messages = take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<vm::FrameReady>(messages[0]));
}

// The paint areas the overlay is asked for.
class PaintRegions : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
    std::vector<QRegion> regions;
};

// A panel over the viewport repaints only its own area; when that paint renders a new frame, the
// whole widget is painted again so no part keeps the old frame.
TEST_F(OverlayTest, NewFrameRenderedInAPartialPaintIsPaintedEverywhere) {
    using std::chrono::milliseconds;
    apply();
    testing::process_events_until([] { return false; }, milliseconds(50));  // the first frame
    apply();
    ASSERT_FALSE(viewport->dirty_since);
    // New content made the viewport dirty, and a panel above it repaints before anything else.
    viewport->dirty_since = std::chrono::steady_clock::now();
    PaintRegions paints;
    overlay->installEventFilter(&paints);
    overlay->repaint(QRect(0, 0, 20, 20));
    ASSERT_EQ(take().size(), 1u);  // the partial paint rendered the frame
    testing::process_events_until([&] { return paints.regions.size() > 1; }, milliseconds(1000));
    overlay->removeEventFilter(&paints);
    ASSERT_GT(paints.regions.size(), 1u);
    EXPECT_TRUE((QRegion(overlay->rect()) - paints.regions.back()).isEmpty());
}

}  // namespace
}  // namespace quarn::ui
