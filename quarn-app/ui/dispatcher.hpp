// The one way back to the user-interface thread: every message, from a widget or a job, is posted
// here as an event that owns it and applied with its follow-ups in turn. Once the queue of posted
// messages is drained the widgets are refreshed from the state once.
#pragma once

#include <atomic>
#include <functional>

#include <QObject>
#include <QSemaphore>

#include "quarn-app/app.hpp"

namespace quarn::ui {

class Dispatcher : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<Task(Message)>;
    using RunAction = std::function<void(Action)>;
    using Refresh = std::function<void()>;

    // `apply` applies one message with its follow-ups and returns the actions left.
    Dispatcher(Apply apply, RunAction run_action, Refresh refresh);

    // Any thread.
    void post(Message message);
    // Any thread; takes one unit of `room` first (waiting while there is none) and gives it back
    // once the message is applied.
    void post_bounded(Message message, QSemaphore& room);

    std::size_t refresh_count() const { return refreshes_; }

protected:
    bool event(QEvent* event) override;

private:
    void schedule_refresh();

    Apply apply_;
    RunAction run_action_;
    Refresh refresh_;
    std::atomic<bool> refresh_pending_ = false;
    std::size_t refreshes_ = 0;
};

}  // namespace quarn::ui
