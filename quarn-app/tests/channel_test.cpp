/*
 * Tests the channel between threads: a burst arrives whole and in order, several producers each
 * keep their own order, sends after the receiver is gone are dropped, and a receive waits for a
 * later send. recv gives an empty optional once every sender is gone, which ends the receive loop.
 */
#include "quarn-app/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace quarn {
namespace {

TEST(Channel, BurstArrivesInOrderAndComplete) {
    auto [sender, receiver] = make_channel<int>();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(sender.send(i));
    }
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(receiver.recv(), i);
    }
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

TEST(Channel, ManyProducersKeepEachOnesOrder) {
    constexpr int producers = 8;
    constexpr int per_producer = 500;
    auto [sender, receiver] = make_channel<std::pair<int, int>>();
    std::vector<std::jthread> threads;
    for (int p = 0; p < producers; ++p) {
        // Each thread owns a copy of the sender, so the channel stays open until all threads
        // finish.
        threads.emplace_back([p, clone = sender] {
            for (int i = 0; i < per_producer; ++i) {
                clone.send({p, i});
            }
        });
    }
    { auto dropped = std::move(sender); }  // only the producers' clones remain

    std::vector<int> next(producers, 0);
    int received = 0;
    while (auto value = receiver.recv()) {  // ends when the last clone is gone
        // Values from different producers may interleave, but each producer's counter must arrive
        // in order.
        EXPECT_EQ(value->second, next[value->first]++);
        ++received;
    }
    EXPECT_EQ(received, producers * per_producer);
}

TEST(Channel, SendAfterReceiverIsGoneIsDropped) {
    auto value = std::make_shared<int>(7);
    auto channel = make_channel<std::shared_ptr<int>>();
    Sender<std::shared_ptr<int>> sender = channel.first;
    ASSERT_TRUE(sender.send(value));
    { auto receiver = std::move(channel.second); }
    EXPECT_EQ(value.use_count(), 1);  // what was queued went with the receiver
    // After the receiver is gone, send returns false and keeps no reference to the value.
    EXPECT_FALSE(sender.send(value));
    EXPECT_EQ(value.use_count(), 1);
}

TEST(Channel, ReceiverWaitsForALateSend) {
    auto [sender, receiver] = make_channel<int>();
    std::jthread late([clone = sender] {
        // The sleep makes recv wait on an empty channel before the value arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clone.send(42);
    });
    EXPECT_EQ(receiver.recv(), 42);
}

}  // namespace
}  // namespace quarn
