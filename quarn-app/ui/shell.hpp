// The running shell: the application state, the dispatcher that applies every message to it, the
// windows that show it, the background job threads and the controller stream. Carries out the
// actions App::update returns; dialogs and menus open without blocking and answer as messages.
#pragma once

#include <memory>

#include "quarn-app/app.hpp"
#include "quarn-app/job_threads.hpp"
#include "quarn-app/ui/controller_stream.hpp"
#include "quarn-app/ui/dispatcher.hpp"

class QWidget;

namespace quarn::ui {

class MainWindow;
class PreviewPaneView;
class SplashWindow;

class Shell {
public:
    explicit Shell(AppDescription description);
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;
    ~Shell();

    // Shows the splash window; the main window follows when the intro ends.
    void start();

    void post(Message message) { dispatcher_.post(std::move(message)); }

    const App& app() const { return app_; }
    MainWindow& main_window() { return *main_; }
    SplashWindow& splash_window() { return *splash_; }
    QWidget* preview_window() { return preview_.get(); }
    Dispatcher& dispatcher() { return dispatcher_; }

private:
    void run(Action action);
    void refresh();
    QWidget* window(WindowId id);
    void open_preview_window(WindowId id);

    App app_;
    JobThreads jobs_;
    Dispatcher dispatcher_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<SplashWindow> splash_;
    std::unique_ptr<QWidget> preview_;
    PreviewPaneView* preview_pane_ = nullptr;
    WindowId preview_id_ = 0;
    std::unique_ptr<ControllerStream> stream_;
};

}  // namespace quarn::ui
