/*
 * Carries messages to the user-interface thread as posted Qt events. event() applies each message,
 * gives back its stream's room, runs the actions left in order and then asks for a refresh. That
 * refresh is a low-priority event, posted at most once while one is pending, so it redraws the
 * widgets after the messages already queued.
 */
#include "quarn-app/ui/dispatcher.hpp"

#include <utility>

#include <QCoreApplication>
#include <QEvent>

namespace quarn::ui {

namespace {

const QEvent::Type MESSAGE_EVENT = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type REFRESH_EVENT = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(Message message, QSemaphore* room) : QEvent(MESSAGE_EVENT), message(std::move(message)), room(room) {}
    Message message;
    QSemaphore* room;  // released once applied, for messages of a bounded stream
};

}  // namespace

Dispatcher::Dispatcher(Apply apply, RunAction run_action, Refresh refresh)
    : apply_(std::move(apply)), run_action_(std::move(run_action)), refresh_(std::move(refresh)) {}

void Dispatcher::post(Message message) {
    QCoreApplication::postEvent(this, new MessageEvent(std::move(message), nullptr));
}

void Dispatcher::post_bounded(Message message, QSemaphore& room) {
    room.acquire();
    QCoreApplication::postEvent(this, new MessageEvent(std::move(message), &room));
}

bool Dispatcher::event(QEvent* event) {
    if (event->type() == MESSAGE_EVENT) {
        auto* posted = static_cast<MessageEvent*>(event);
        Task actions = apply_(std::move(posted->message));
        // Room is given back before the actions run, so the forwarding thread can post its next
        // message while long actions are still being carried out here.
        if (posted->room != nullptr) {
            posted->room->release();
        }
        for (auto& action : actions) {
            run_action_(std::move(action));
        }
        schedule_refresh();
        return true;
    }
    if (event->type() == REFRESH_EVENT) {
        // The flag is cleared before refresh_ runs, so a message applied later schedules a fresh
        // refresh instead of being skipped.
        refresh_pending_ = false;
        ++refreshes_;
        refresh_();
        return true;
    }
    return QObject::event(event);
}

void Dispatcher::schedule_refresh() {
    // Posted at low priority: it runs after every message already queued, so a burst of messages
    // costs one refresh.
    if (!refresh_pending_.exchange(true)) {
        QCoreApplication::postEvent(this, new QEvent(REFRESH_EVENT), Qt::LowEventPriority);
    }
}

}  // namespace quarn::ui
