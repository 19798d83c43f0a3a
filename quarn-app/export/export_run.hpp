// One export run: the scheduler that exports a list of asset ids on the worker pool with a bounded
// number in flight, grows with the ids that running exports put into the run's ExportQueue, stops
// starting assets on Cancel and reports progress before and after every asset and once at the end.
//
// The run knows nothing of assets: the game supplies ExportOne, which looks the id up, marks its
// status and writes its files. The scheduler itself runs on the calling thread (the export job's
// own, outside the pool) and waits for permits and for the last jobs on a condition variable, so it
// costs no processor time while it waits and never occupies a pool thread that a job needs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "quarn-app/core/export_progress.hpp"
#include "quarn-app/core/export_queue.hpp"

namespace quarn {

// Done against total as a whole percentage: done / total × 100 in single precision, truncated,
// at most 100; 0 when nothing is done. total may grow during a run, so a later report can be
// smaller than an earlier one.
std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total);

// Assets in flight for a machine with `processors` logical processors (0: unknown): the worker
// pool's own rule, 4 below 10 processors, else half of them.
std::uint64_t export_permit_limit(std::size_t processors);

// Shared by the scheduler and every job of a run.
struct ExportCounters {
    std::atomic<std::uint64_t> total = 0;  // ids accepted: the initial ones plus each queued one
    std::atomic<std::uint64_t> done = 0;   // jobs ended (exported, failed, skipped or not found)
};

// The bound on assets in flight: a counting semaphore whose releases also wake the scheduler
// when it waits for queued ids or for the last jobs.
class ExportPermits {
public:
    explicit ExportPermits(std::uint64_t limit) : limit_(limit), free_(limit) {}

    std::uint64_t limit() const { return limit_; }
    std::uint64_t free() const;
    // Waits until a permit is free and takes it.
    void acquire();
    void release();
    // How many permits have been returned so far; a snapshot for the two calls below.
    std::uint64_t releases() const;
    // Every permit is free and none was returned since the snapshot `releases`.
    bool idle_since(std::uint64_t releases) const;
    // Waits until some permit is returned after the snapshot `releases`.
    void wait_release_after(std::uint64_t releases) const;
    // Waits until every permit is free.
    void wait_idle() const;

private:
    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    std::uint64_t free_;
    std::uint64_t releases_ = 0;
};

// The game's export of one id. It calls `started` once it has marked the asset as being exported
// (the run then reports the progress before the asset); an id it skips (not found, a placeholder,
// not supported) returns without calling it. What it throws is caught: the asset counts as done.
using ExportOne = std::function<void(std::uint64_t id, const std::function<void()>& started)>;

struct ExportRun {
    std::vector<std::uint64_t> ids;  // started in this order
    ExportOne export_one;
    std::shared_ptr<ExportQueue> queue;         // drained while the run lasts; may be null
    const std::atomic<bool>* cancel = nullptr;  // set: start no further asset; may be null
    ExportProgressReport progress;              // empty: progress is not reported
    std::uint64_t limit = 4;                    // assets in flight at most (at least 1 is used)
    tbb::task_arena* arena = nullptr;           // where jobs run; null: the shared worker pool
};

// Runs the export to its end: returns when every started job has ended, after the final report
// (100, finished), which is sent whatever happens. The cancel flag is only read: whoever starts
// the run clears it first, so a Cancel made while the run waited to start is kept.
void run_export(ExportRun run);

}  // namespace quarn
