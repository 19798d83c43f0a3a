/*
 * Gives each started job a thread of its own and keeps a process-wide atomic count of job threads
 * still alive. Each thread shares a done flag with its Running entry. Each start first joins and
 * removes the entries whose flag is set. The destructor joins exports and threads already done,
 * and detaches the rest.
 */
#include "quarn-app/job_threads.hpp"

#include <utility>

namespace quarn {

namespace {

std::atomic<std::size_t> RUNNING_JOBS = 0;

}  // namespace

std::size_t jobs_left_running() { return RUNNING_JOBS.load(std::memory_order_acquire); }

JobThreads::~JobThreads() {
    for (auto& job : running_) {
        // An export is joined even while it still runs; any other job is joined only if its done
        // flag is already set.
        if (job.awaited || job.done->load(std::memory_order_acquire)) {
            job.thread.join();
        } else {
            job.thread.detach();
        }
    }
}

void JobThreads::start(Job job, std::optional<MessageSender> sender) {
    join_finished();
    auto& running = running_.emplace_back();
    running.awaited = std::holds_alternative<job::Export>(job);
    RUNNING_JOBS.fetch_add(1, std::memory_order_acq_rel);
    // The thread holds its own handles only: it may outlive this object.
    running.thread = std::thread(
        [done = running.done, manager = asset_manager_, job = std::move(job), sender = std::move(sender)]() mutable {
            run_job(std::move(job), *manager, std::move(sender));
            // Whatever the job held is released before it counts as ended.
            manager.reset();
            done->store(true, std::memory_order_release);
            // The count drops only after the manager handle is reset and the flag is set, so a
            // count of zero means no job thread still holds the asset manager.
            RUNNING_JOBS.fetch_sub(1, std::memory_order_acq_rel);
        });
}

void JobThreads::join_finished() {
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done->load(std::memory_order_acquire)) {
            it->thread.join();
            // Erasing from a std::list leaves the other entries in place, and erase returns the
            // next one, so no entry is skipped.
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quarn
