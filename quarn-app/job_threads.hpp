// Runs each background job on a thread of its own, so a job that waits (a load behind a lock, an
// export's permits) never holds a worker of the shared pool; the jobs hand their inner loops to
// the pool. Threads that finished are joined when the next job starts.
//
// The destructor waits for a running export (the shell cancels it first; the assets under way
// finish, so no file is left half-written) and leaves loads and previews to end on their own:
// they own what they use (the asset manager, their sender), so closing the program need not wait
// for a long load. A process whose jobs were left running ends without destroying its globals
// (see jobs_left_running), which such a job may still use.
#pragma once

#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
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
        std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
        bool awaited = false;  // an export: waited for by the destructor
    };

    void join_finished();

    std::shared_ptr<AssetManager> asset_manager_;
    std::list<Running> running_;
};

// Job threads of the whole process that have not ended yet, those left running included.
std::size_t jobs_left_running();

}  // namespace quarn
