// Drops of files on the main window: taken as a copy whatever the source proposes, since a source
// told "moved" may delete the files it dragged, and handed to App::update, which loads them.
#include "quarn-app/ui/window_events.hpp"

#include <memory>

#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include "quarn-app/tests/shell_harness.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"
#include "quarn-app/ui/windows/main_window.hpp"

namespace quarn::ui {
namespace {

std::unique_ptr<QDropEvent> drag_event(QEvent::Type type, Qt::DropActions offered, const QMimeData& data) {
    // Shift is how a user asks a file manager to move what it drags.
    const QPoint at(10, 10);
    const auto buttons = Qt::LeftButton;
    const auto shift = Qt::ShiftModifier;
    switch (type) {
        case QEvent::DragEnter: return std::make_unique<QDragEnterEvent>(at, offered, &data, buttons, shift);
        case QEvent::DragMove: return std::make_unique<QDragMoveEvent>(at, offered, &data, buttons, shift);
        default: return std::make_unique<QDropEvent>(QPointF(at), offered, &data, buttons, shift);
    }
}

TEST(WindowEvents, FilesAreTakenAsACopyNeverAMove) {
    testing::qt_application();
    // File managers give the files as text too, which a text field would take.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/games/A.RESOURCES"), QUrl::fromLocalFile("/games/notes.txt")});
    files.setText("/games/A.RESOURCES\n/games/notes.txt");
    QMimeData text;
    text.setText("/games/A.RESOURCES");
    struct Case {
        const char* what;
        QEvent::Type type;
        Qt::DropActions offered;
        Qt::DropAction taken;  // IgnoreAction: refused
        bool over_search_field = false;  // else over the window itself
        bool text_only = false;          // else the files
    };
    const Qt::DropActions copy_or_move = Qt::CopyAction | Qt::MoveAction;
    const Case cases[] = {
        {"enter", QEvent::DragEnter, copy_or_move, Qt::CopyAction},
        {"move over", QEvent::DragMove, copy_or_move, Qt::CopyAction},
        {"drop", QEvent::Drop, copy_or_move, Qt::CopyAction},
        // Only an enter looks for the widget that takes the drag; moves and the drop go to that one.
        {"enter over the search field", QEvent::DragEnter, copy_or_move, Qt::CopyAction, true},
        {"enter, link or move", QEvent::DragEnter, Qt::LinkAction | Qt::MoveAction, Qt::LinkAction},
        {"drop, link or move", QEvent::Drop, Qt::LinkAction | Qt::MoveAction, Qt::LinkAction},
        {"enter, move only", QEvent::DragEnter, Qt::MoveAction, Qt::IgnoreAction},
        {"drop, move only", QEvent::Drop, Qt::MoveAction, Qt::IgnoreAction},
        {"enter, text only", QEvent::DragEnter, copy_or_move, Qt::IgnoreAction, false, true},
        {"drop, text only", QEvent::Drop, copy_or_move, Qt::IgnoreAction, false, true},
    };
    for (const auto& c : cases) {
        testing::Harness h;
        auto post = [&h](Message message) { h.apply(std::move(message)); };
        MainWindow window(h.app, post);
        window.installEventFilter(new WindowEventListener(h.app.main_window, post, &window));
        QWidget& target = c.over_search_field ? static_cast<QWidget&>(window.search_input()) : window;
        const auto event = drag_event(c.type, c.offered, c.text_only ? text : files);
        ASSERT_EQ(event->proposedAction(), Qt::MoveAction) << c.what;
        QCoreApplication::sendEvent(&target, event.get());
        const bool taken = c.taken != Qt::IgnoreAction;
        EXPECT_EQ(event->isAccepted(), taken) << c.what;
        if (taken) {
            EXPECT_EQ(event->dropAction(), c.taken) << c.what;
        }
        // Only a drop taken loads, and it loads the archive whatever the case of its name.
        std::vector<std::vector<std::filesystem::path>> loads;
        for (const auto& start : testing::Harness::all<action::StartJob>(h.drain())) {
            if (const auto* load = std::get_if<job::LoadFiles>(&start.job)) loads.push_back(load->paths);
        }
        const bool loaded = c.type == QEvent::Drop && taken;
        EXPECT_EQ(loads, loaded ? decltype(loads){{"/games/A.RESOURCES"}} : decltype(loads){}) << c.what;
    }
}

}  // namespace
}  // namespace quarn::ui
