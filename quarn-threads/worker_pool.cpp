#include "quarn-threads/worker_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <thread>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_scheduler_observer.h>

namespace quarn {
namespace {

constexpr std::string_view THREAD_PREFIX = "quarn-thread";
constexpr std::size_t OS_NAME_LIMIT = 15;  // bytes, without the terminating 0

// Names each pool thread the first time it joins the arena. Indices come from a counter, not
// from the arena slot, so they run 0, 1, 2... however oneTBB assigns slots.
class ThreadNamer final : public tbb::task_scheduler_observer {
public:
    explicit ThreadNamer(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
    ~ThreadNamer() override { observe(false); }

    void on_scheduler_entry(bool is_worker) override {
        // Threads that call execute() keep their own names.
        thread_local bool named = false;
        if (!is_worker || named) return;
        named = true;
        auto name = os_thread_name(next_index_.fetch_add(1, std::memory_order_relaxed));
        pthread_setname_np(pthread_self(), name.c_str());
    }

private:
    std::atomic<std::size_t> next_index_{0};
};

struct WorkerPool {
    explicit WorkerPool(std::size_t threads)
        // oneTBB caps all workers at hardware concurrency - 1 by default; the pool may need more
        // (4 threads on a 2-core machine), so the cap is raised to exactly what the arena uses.
        : limit(tbb::global_control::max_allowed_parallelism, threads + 1),
          // No slot is reserved for callers: the pool has `threads` threads of its own.
          arena(static_cast<int>(threads), 0),
          namer(arena) {}

    tbb::global_control limit;
    tbb::task_arena arena;
    ThreadNamer namer;
};

}  // namespace

std::size_t worker_thread_count(std::size_t processors) { return processors < 10 ? 4 : processors / 2; }

tbb::task_arena& worker_arena() {
    // The pool lives as long as the process: tearing it down during static destruction races
    // with workers still leaving the arena (the observer's bookkeeping would be left behind).
    static WorkerPool* pool = new WorkerPool(worker_thread_count(std::thread::hardware_concurrency()));
    return pool->arena;
}

std::string worker_thread_name(std::size_t index) {
    return std::string(THREAD_PREFIX) + "[" + std::to_string(index) + "]";
}

std::string os_thread_name(std::size_t index) {
    std::string suffix = "[";
    suffix += std::to_string(index);
    suffix += ']';
    auto room = OS_NAME_LIMIT - std::min(OS_NAME_LIMIT, suffix.size());
    // Only an index of 14 digits or more would not fit whole; it keeps its leading digits.
    return (std::string(THREAD_PREFIX.substr(0, room)) + suffix).substr(0, OS_NAME_LIMIT);
}

}  // namespace quarn
