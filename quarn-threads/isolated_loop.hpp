// Work handed to the shared worker pool by a thread that holds a lock another job may queue for.
// Isolated, a pool thread waiting inside never picks up an outside task that could wait for the
// same lock behind a queued writer, which would never finish.
#pragma once

#include <cstddef>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "quarn-threads/worker_pool.hpp"

namespace quarn {

// Runs work() in the worker pool, isolated; returns when it has.
template <class Work>
void run_isolated(const Work& work) {
    worker_arena().execute([&] { tbb::this_task_arena::isolate(work); });
}

// body(i) for every i in [0, count), in parallel and isolated.
template <class Body>
void isolated_parallel_for(std::size_t count, const Body& body) {
    run_isolated([&] { tbb::parallel_for(std::size_t{0}, count, body); });
}

// body(sub_range) over pieces of `range`, in parallel and isolated.
template <class Body>
void isolated_parallel_for(const tbb::blocked_range<std::size_t>& range, const Body& body) {
    run_isolated([&] { tbb::parallel_for(range, body); });
}

}  // namespace quarn
