#include "quarn-app/export/export_run.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "quarn-threads/worker_pool.hpp"
#include "quarn-utils/seeded_hash.hpp"

namespace quarn {

std::uint32_t progress_percent(std::uint64_t done, std::uint64_t total) {
    if (done == 0) return 0;
    const float percent = static_cast<float>(done) / static_cast<float>(total) * 100.0f;
    if (std::isnan(percent) || percent < 0.0f) return 0;
    if (percent > 100.0f) return 100;
    return static_cast<std::uint32_t>(percent);
}

std::uint64_t export_permit_limit(std::size_t processors) { return worker_thread_count(processors); }

std::uint64_t ExportPermits::free() const {
    std::lock_guard lock(mutex_);
    return free_;
}

void ExportPermits::acquire() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return free_ > 0; });
    --free_;
}

void ExportPermits::release() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
        ++releases_;
    }
    released_.notify_all();
}

std::uint64_t ExportPermits::releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
}

bool ExportPermits::idle_since(std::uint64_t releases) const {
    std::lock_guard lock(mutex_);
    return free_ == limit_ && releases_ == releases;
}

void ExportPermits::wait_release_after(std::uint64_t releases) const {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return releases_ != releases; });
}

void ExportPermits::wait_idle() const {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [&] { return free_ == limit_; });
}

namespace {

// What the scheduler and every job of a run share; each job keeps it alive until it has ended.
struct RunState {
    RunState(ExportOne export_one, ExportProgressReport progress, std::uint64_t limit)
        : export_one(std::move(export_one)), progress(std::move(progress)), permits(limit) {}

    // Reports a percentage of a run that goes on.
    void report(std::uint32_t percent) const {
        if (progress) progress(ExportProgress{percent, false});
    }

    ExportOne export_one;
    ExportProgressReport progress;
    ExportCounters counters;
    ExportPermits permits;
};

// Returns the job's permit however the job ends.
struct HeldPermit {
    ExportPermits& permits;
    ~HeldPermit() { permits.release(); }
};

// One job: the asset's export between its two reports. Nothing escapes it, so the permit, the
// done count and the report after the asset happen also when the export throws.
void export_one(RunState& state, std::uint64_t id) noexcept {
    HeldPermit permit{state.permits};
    auto& counters = state.counters;
    try {
        state.export_one(id, [&] { state.report(progress_percent(counters.done.load(), counters.total.load())); });
    } catch (...) {
        // The game marks the asset; the run only has to go on.
    }
    const auto done = counters.done.fetch_add(1) + 1;
    try {
        state.report(progress_percent(done, counters.total.load()));
    } catch (...) {
        // A report that cannot be queued is lost like one to a closed receiver.
    }
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(); }

// The scheduler loop: starts the pending ids one permit at a time, then takes the ids running
// jobs have queued, and ends when the queue is empty with no job running, or on Cancel. Returns
// when every job it started has ended.
void export_scope(const std::shared_ptr<RunState>& state, std::vector<std::uint64_t> pending, ExportQueue* queue,
                  const std::atomic<bool>* cancel, tbb::task_arena& arena) {
    auto& permits = state->permits;
    HashSet<std::uint64_t> seen(pending.begin(), pending.end());
    while (!cancelled(cancel)) {
        if (!pending.empty()) {
            permits.acquire();
            if (cancelled(cancel)) {  // pressed while we waited for the permit
                permits.release();
                break;
            }
            const auto id = pending.back();
            pending.pop_back();
            try {
                arena.enqueue([state, id] { export_one(*state, id); });
            } catch (...) {
                permits.release();
                throw;
            }
            continue;
        }
        // A job queues its ids before it returns its permit: with this snapshot taken before the
        // queue is looked at, an id queued after the look always shows as a later release.
        const auto releases = permits.releases();
        if (queue) {
            std::lock_guard lock(queue->mutex);
            if (!queue->ids.empty()) {
                // In id order, so that the run takes them alike whatever order the set keeps.
                const auto queued = std::exchange(queue->ids, {});
                std::vector<std::uint64_t> ids(queued.begin(), queued.end());
                std::ranges::sort(ids);
                std::size_t added = 0;
                for (const auto id : ids) {
                    if (seen.insert(id).second) {
                        pending.push_back(id);
                        ++added;
                    }
                }
                state->counters.total.fetch_add(added);
                continue;
            }
        }
        if (permits.idle_since(releases)) break;
        permits.wait_release_after(releases);
    }
    permits.wait_idle();
}

}  // namespace

void run_export(ExportRun run) {
    const auto limit = std::max<std::uint64_t>(run.limit, 1);
    auto state = std::make_shared<RunState>(std::move(run.export_one), run.progress, limit);
    state->counters.total = run.ids.size();
    // The pending list is a stack: the first id is taken first.
    std::reverse(run.ids.begin(), run.ids.end());
    auto& arena = run.arena ? *run.arena : worker_arena();
    try {
        export_scope(state, std::move(run.ids), run.queue.get(), run.cancel, arena);
    } catch (...) {
        // Out of memory in the scheduler: start nothing more, but end as every run ends.
        state->permits.wait_idle();
    }
    if (run.progress) run.progress(ExportProgress{100, true});
}

}  // namespace quarn
