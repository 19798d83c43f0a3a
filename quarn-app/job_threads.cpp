#include "quarn-app/job_threads.hpp"

#include <utility>

namespace quarn {

JobThreads::~JobThreads() {
    for (auto& job : running_) {
        job.thread.join();
    }
}

void JobThreads::start(Job job, std::optional<MessageSender> sender) {
    join_finished();
    auto& running = running_.emplace_back();
    running.thread =
        std::thread([&running, manager = asset_manager_, job = std::move(job), sender = std::move(sender)]() mutable {
            run_job(std::move(job), *manager, std::move(sender));
            running.done.store(true, std::memory_order_release);
        });
}

void JobThreads::join_finished() {
    for (auto it = running_.begin(); it != running_.end();) {
        if (it->done.load(std::memory_order_acquire)) {
            it->thread.join();
            it = running_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace quarn
