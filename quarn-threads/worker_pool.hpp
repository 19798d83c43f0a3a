// The shared worker pool: one oneTBB arena that every job (load, export, preview) hands its inner
// parallel loops to, so the program never runs more compute threads than the rule below allows,
// however many jobs are running. Jobs themselves run on their own threads and call
// `worker_arena().execute(...)`; loops that run under a held catalogue lock go through
// `tbb::this_task_arena::isolate`.
#pragma once

#include <cstddef>
#include <string>

#include <oneapi/tbb/task_arena.h>

namespace quarn {

// Threads of the pool for a machine with `processors` logical processors: 4 below 10 processors
// (also on a 2-core machine, so I/O-bound jobs still overlap), else half of them.
std::size_t worker_thread_count(std::size_t processors);

// The pool, created on first use with worker_thread_count(hardware concurrency) threads of its
// own; each of them is named with os_thread_name once it first joins. Thread-safe.
tbb::task_arena& worker_arena();

// The name of worker thread `index` (the first has index 0): "quarn-thread[12]".
std::string worker_thread_name(std::size_t index);

// worker_thread_name cut to Linux's 15-byte thread-name limit. The index is what tells threads
// apart, so it stays whole: letters are dropped from the end of "quarn-thread" until the name
// fits ("quarn-thread[9]", "quarn-threa[12]", "quarn-thre[123]").
std::string os_thread_name(std::size_t index);

}  // namespace quarn
