// One QApplication for a test program (offscreen), and a wait that keeps the event loop turning.
#pragma once

#include <chrono>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>

namespace quarn::testing {

inline QApplication& qt_application() {
    static int argc = 1;
    static char name[] = "quarn-app-ui-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals may already be gone at exit.
    static auto* application = new QApplication(argc, argv);
    return *application;
}

// Processes events until `done` holds or `timeout` passed; whether it holds.
inline bool process_events_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace quarn::testing
