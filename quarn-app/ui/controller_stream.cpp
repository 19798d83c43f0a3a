/*
 * Forwards messages from the controller channel to the dispatcher on a thread of its own, starting
 * with a ControllerReady that carries a sender of that channel. The destructor sets the stop flag,
 * frees every unit of room and then joins the thread.
 */
#include "quarn-app/ui/controller_stream.hpp"

#include <utility>

namespace quarn::ui {

ControllerStream::ControllerStream(Dispatcher& dispatcher) : dispatcher_(dispatcher) {
    auto [sender, receiver] = make_channel<Message>();
    wake_ = sender;
    thread_ = std::thread([this, sender = std::move(sender), receiver = std::move(receiver)]() mutable {
        dispatcher_.post_bounded(message::ControllerReady{std::move(sender)}, room_);
        while (auto next = receiver.recv()) {
            if (stopping_.load(std::memory_order_acquire)) {
                return;
            }
            dispatcher_.post_bounded(std::move(*next), room_);
        }
    });
}

ControllerStream::~ControllerStream() {
    stopping_.store(true, std::memory_order_release);
    // The dispatcher applies nothing more: whatever waits for room gets it.
    room_.release(ROOM);
    // The wake message makes a thread blocked in recv return, so it sees stopping_ and exits
    // without forwarding anything further.
    wake_->send(message::Nothing{});
    thread_.join();
}

}  // namespace quarn::ui
