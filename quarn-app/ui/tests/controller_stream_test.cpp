/*
 * Checks that ControllerStream carries messages from a shared MessageSender to a Dispatcher
 * running on the Qt thread. In the burst test, the update function keeps the sender from
 * ControllerReady and records each CopyCell, using its row as the sending thread's number and its
 * column as its sequence number. A second test sends on a channel whose receiver is gone.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-app/ui/controller_stream.hpp"
#include "quarn-app/ui/tests/qt_application.hpp"

namespace quarn::ui {
namespace {

using namespace std::chrono_literals;

TEST(ControllerStream, BurstsFromEightThreadsArriveCompleteAndInOrder) {
    testing::qt_application();
    constexpr std::uint64_t THREADS = 8;
    constexpr std::uint64_t EACH = 3000;
    std::optional<MessageSender> sender;
    std::vector<std::vector<std::uint64_t>> received(THREADS);
    std::uint64_t total = 0;
    Dispatcher dispatcher(
        [&](Message message) -> Task {
            if (auto* ready = std::get_if<message::ControllerReady>(&message)) {
                sender = ready->sender;
            } else if (auto* cell = std::get_if<message::CopyCell>(&message)) {
                received[cell->row].push_back(cell->column);
                ++total;
            }
            return {};
        },
        [](Action) {}, [] {});
    ControllerStream stream(dispatcher);
    // The senders may only start once ControllerReady has handed over the sender.
    ASSERT_TRUE(testing::process_events_until([&] { return sender.has_value(); }, 5s));

    std::vector<std::thread> threads;
    for (std::uint64_t thread = 0; thread < THREADS; ++thread) {
        // Each thread captures its own copy of the sender and sends 3000 messages in order.
        threads.emplace_back([&, thread, own = *sender] {
            for (std::uint64_t i = 0; i < EACH; ++i) own.send(message::CopyCell{thread, i});
        });
    }
    // Events are pumped on this thread while the workers send. Once every message has arrived, the
    // sends are done and join returns at once.
    ASSERT_TRUE(testing::process_events_until([&] { return total == THREADS * EACH; }, 30s));
    for (auto& thread : threads) thread.join();
    for (const auto& sequence : received) {
        ASSERT_EQ(sequence.size(), EACH);
        // Each thread's own order must be kept; how the threads interleave is not checked.
        for (std::uint64_t i = 0; i < EACH; ++i) ASSERT_EQ(sequence[i], i);
    }
}

TEST(ControllerStream, SendsBeforeItStartsAreLost) {
    testing::qt_application();
    auto [placeholder, receiver] = make_channel<Message>();
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(placeholder.send(message::Nothing{}));
}

}  // namespace
}  // namespace quarn::ui
