// The controller stream: owns the controller channel, hands a sender of it to the application as
// its first message, then forwards everything jobs send, in send order, to the dispatcher. At
// most 100 forwarded messages wait there; beyond that the unbounded channel absorbs the burst.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include <QSemaphore>

#include "quarn-app/message.hpp"
#include "quarn-app/ui/dispatcher.hpp"

namespace quarn::ui {

class ControllerStream {
public:
    static constexpr int ROOM = 100;

    explicit ControllerStream(Dispatcher& dispatcher);
    ControllerStream(const ControllerStream&) = delete;
    ControllerStream& operator=(const ControllerStream&) = delete;
    // Stops forwarding; messages not yet forwarded are dropped.
    ~ControllerStream();

private:
    Dispatcher& dispatcher_;
    QSemaphore room_{ROOM};
    std::atomic<bool> stopping_ = false;
    std::optional<MessageSender> wake_;  // wakes the forwarding thread when stopping
    std::thread thread_;
};

}  // namespace quarn::ui
