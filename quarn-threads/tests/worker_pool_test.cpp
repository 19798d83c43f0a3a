/*
 * Tests the worker pool: the rule for the thread count, full names and names cut to the OS limit,
 * and that the single arena has the expected concurrency. It also checks that threads which
 * actually ran work in the arena carry names from the expected set.
 */
#include "quarn-threads/worker_pool.hpp"

#include <pthread.h>

#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>

namespace quarn {
namespace {

TEST(WorkerPool, ThreadCountRule) {
    struct Case {
        std::size_t processors, threads;
    };
    // Below 10 processors the count is 4; from 10 up it is half, rounded down, so both 10 and 11
    // give 5.
    for (auto [processors, threads] :
         {Case{0, 4}, Case{1, 4}, Case{2, 4}, Case{9, 4}, Case{10, 5}, Case{11, 5}, Case{16, 8}, Case{64, 32}}) {
        EXPECT_EQ(worker_thread_count(processors), threads) << processors << " processors";
    }
}

TEST(WorkerPool, Names) {
    struct Case {
        std::size_t index;
        const char* full;
        const char* os;
    };
    // "[12]" is 4 bytes, leaving 11 for the prefix, "quarn-threa". The ten-digit index makes a
    // 12-byte suffix, leaving room for only "qua".
    for (auto [index, full, os] :
         {Case{0, "quarn-thread[0]", "quarn-thread[0]"}, Case{12, "quarn-thread[12]", "quarn-threa[12]"},
          Case{123, "quarn-thread[123]", "quarn-thre[123]"},
          Case{4294967295u, "quarn-thread[4294967295]", "qua[4294967295]"}}) {
        EXPECT_EQ(worker_thread_name(index), full);
        EXPECT_EQ(os_thread_name(index), os);
    }
    // The largest index has 20 digits, so the suffix itself is cut, yet the result is still
    // exactly 15 bytes.
    EXPECT_EQ(os_thread_name(std::size_t(-1)).size(), 15u);
}

TEST(WorkerPool, ArenaSizeAndThreadNames) {
    auto& arena = worker_arena();
    EXPECT_EQ(&arena, &worker_arena());
    EXPECT_EQ(std::size_t(arena.max_concurrency()), worker_thread_count(std::thread::hardware_concurrency()));

    std::set<std::string> expected;
    for (std::size_t i = 0; i < std::size_t(arena.max_concurrency()); ++i) expected.insert(os_thread_name(i));

    // The calling thread also runs iterations but keeps its own name, so its iterations are
    // skipped.
    auto caller = pthread_self();
    std::mutex mutex;
    std::set<std::string> seen;
    arena.execute([&] {
        // Slow items, so the pool's own threads surely join in.
        tbb::parallel_for(0, 200, [&](int) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (pthread_equal(pthread_self(), caller)) return;
            // 16 bytes hold the 15-byte name and its terminating 0.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            std::lock_guard lock(mutex);
            seen.insert(name);
        });
    });
    EXPECT_FALSE(seen.empty());
    // Every name seen must be one of the first max_concurrency names, because the namer counts
    // from 0.
    for (const auto& name : seen) EXPECT_TRUE(expected.contains(name)) << name;
}

}  // namespace
}  // namespace quarn
