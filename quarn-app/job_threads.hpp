// Runs each background job on a thread of its own, so a job that waits (a load behind a lock, an
// export's permits) never holds a worker of the shared pool; the jobs hand their inner loops to
// the pool. Threads that finished are joined when the next job starts; the destructor waits for
// the running ones.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "quarn-app/asset_manager.hpp"
#include "quarn-app/job.hpp"

namespace quarn {

class JobThreads {
public:
    explicit JobThreads(std::shared_ptr<AssetManager> asset_manager) : asset_manager_(std::move(asset_manager)) {}
    JobThreads(const JobThreads&) = delete;
    JobThreads& operator=(const JobThreads&) = delete;
    ~JobThreads();

    void start(Job job, std::optional<MessageSender> sender);

private:
    struct Running {
        std::thread thread;
        std::atomic<bool> done = false;
    };

    void join_finished();

    std::shared_ptr<AssetManager> asset_manager_;
    std::list<Running> running_;
};

}  // namespace quarn
