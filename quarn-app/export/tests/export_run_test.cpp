/*
 * Tests progress_percent and export_permit_limit against tables, then drives run_export with a
 * fake game export to check the bound on jobs in flight, the number and order of reports, skipped
 * and throwing ids, Cancel before and during a run, and ids that jobs queue while the run lasts.
 * Several run cases repeat on the shared worker pool and on a two-thread arena.
 */
#include "quarn-app/export/export_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace quarn {
namespace {

using namespace std::chrono_literals;

TEST(ProgressPercent, FollowsTheSinglePrecisionRule) {
    // 1 of 3 gives 33.33, truncated to 33; 0 of 0 returns at the done check before any division; 5
    // of 0 divides to infinity and is capped at 100; 2^40 and 2^40+1 round to the same float, so
    // the quotient is exactly 1.
    const std::tuple<std::uint64_t, std::uint64_t, std::uint32_t> cases[] = {
        {0, 0, 0},
        {0, 5, 0},
        {1, 3, 33},
        {2, 3, 66},
        {3, 3, 100},
        {1, 7, 14},
        {5, 0, 100},                            // done without a total yet
        {7, 5, 100},                            // more done than the total said
        {(1ull << 40), (1ull << 40) + 1, 100},  // the two are one value in single precision
    };
    for (const auto& [done, total, percent] : cases) {
        EXPECT_EQ(progress_percent(done, total), percent) << done << " of " << total;
    }
}

TEST(ExportPermitLimit, FourBelowTenProcessorsElseHalf) {
    // 0 stands for an unknown count and gets 4, as do 2 to 9; from 10 on it is half, so 10 gives 5
    // and 16 gives 8.
    const std::pair<std::size_t, std::uint64_t> cases[] = {{0, 4}, {2, 4}, {8, 4}, {9, 4}, {10, 5}, {12, 6}, {16, 8}};
    for (const auto& [processors, limit] : cases) EXPECT_EQ(export_permit_limit(processors), limit) << processors;
}

// A fake game export: counts jobs in flight, records which ids it exported, and lets a test
// decide per id what happens (queue more ids, throw, skip, press Cancel).
struct FakeGame {
    std::mutex mutex;
    std::multiset<std::uint64_t> exported;
    std::set<std::uint64_t> skipped_ids;
    std::set<std::uint64_t> throwing_ids;
    std::map<std::uint64_t, std::vector<std::uint64_t>> queues;  // id -> ids its export queues
    std::atomic<int> in_flight = 0;
    std::atomic<int> max_in_flight = 0;
    std::chrono::microseconds work = 500us;
    std::function<void(std::uint64_t)> on_start;
    std::shared_ptr<ExportQueue> queue = std::make_shared<ExportQueue>();

    // A skipped id returns before started, so the run reports only after it; a throwing id still
    // records its export and queues its ids before it throws.
    ExportOne export_one() {
        return [this](std::uint64_t id, const std::function<void()>& started) {
            if (skipped_ids.contains(id)) return;
            started();
            const int now = ++in_flight;
            int seen = max_in_flight.load();
            // Raises max_in_flight to now unless a higher value is already stored; a failed
            // compare_exchange_weak reloads seen and the loop retries.
            while (now > seen && !max_in_flight.compare_exchange_weak(seen, now)) {}
            if (on_start) on_start(id);
            std::this_thread::sleep_for(work);
            {
                std::lock_guard lock(mutex);
                exported.insert(id);
            }
            if (auto found = queues.find(id); found != queues.end()) {
                std::lock_guard lock(queue->mutex);
                // This happens inside export_one, before the job returns its permit, so the
                // scheduler's releases snapshot cannot miss these ids.
                queue->ids.insert(found->second.begin(), found->second.end());
            }
            --in_flight;
            if (throwing_ids.contains(id)) throw std::runtime_error("export failed");
        };
    }
};

std::vector<std::uint64_t> ids_up_to(std::uint64_t count) {
    std::vector<std::uint64_t> ids(count);
    for (std::uint64_t i = 0; i < count; ++i) ids[i] = i;
    return ids;
}

// Runs the export and returns every report it sent, in order.
// `threads` 0 runs on the shared worker pool, else on an arena of that many threads.
std::vector<ExportProgress> run(FakeGame& game, std::vector<std::uint64_t> ids, std::uint64_t limit, int threads = 0,
                                const std::atomic<bool>* cancel = nullptr) {
    std::optional<tbb::task_arena> arena;
    // A task_arena with `threads` slots and none reserved for the calling thread.
    if (threads > 0) arena.emplace(threads, 0);
    std::mutex mutex;
    std::vector<ExportProgress> reports;
    // Job threads report at once, so pushes are serialised.
    const ExportProgressReport progress = [&](ExportProgress report) {
        std::lock_guard lock(mutex);
        reports.push_back(report);
    };
    // Aggregate initialisation in ExportRun's member order: ids, export, queue, cancel, progress,
    // limit, arena.
    run_export({std::move(ids), game.export_one(), game.queue, cancel, progress, limit, arena ? &*arena : nullptr});
    return reports;
}

void expect_final_report_last(const std::vector<ExportProgress>& reports) {
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().percent, 100u);
    EXPECT_TRUE(reports.back().finished);
    // Every report but the last must be unfinished and none may exceed 100.
    for (std::size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_FALSE(reports[i].finished) << i;
        EXPECT_LE(reports[i].percent, 100u) << i;
    }
}

struct ArenaCase {
    const char* name;
    int threads;  // 0: the shared worker pool
    std::uint64_t limit;
};

TEST(ExportRun, BoundsAssetsInFlightAndExportsEachOnceWithTwoReports) {
    const ArenaCase cases[] = {
        {"shared pool", 0, 4}, {"2-thread arena", 2, 4}, {"2-thread arena", 2, 2}, {"shared pool", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", limit " << c.limit);
        FakeGame game;
        const auto reports = run(game, ids_up_to(40), c.limit, c.threads);
        EXPECT_LE(game.max_in_flight.load(), static_cast<int>(c.limit));
        EXPECT_GE(game.max_in_flight.load(), 1);
        const auto ids = ids_up_to(40);
        EXPECT_EQ(game.exported, std::multiset<std::uint64_t>(ids.begin(), ids.end()));
        // Two reports per asset, before and after, plus the final one.
        EXPECT_EQ(reports.size(), 2 * 40 + 1u);
        expect_final_report_last(reports);
    }
}

TEST(ExportRun, OneAtATimeReportsBeforeAndAfterEveryAssetInOrder) {
    FakeGame game;
    game.work = 0us;
    std::vector<std::uint64_t> order;
    game.on_start = [&](std::uint64_t id) { order.push_back(id); };
    const auto reports = run(game, {3, 1, 7}, 1);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 1, 7}));
    // With limit 1: before id 3 done is 0 (0), after it 1 of 3 (33); then 33 and 66 around id 1,
    // then 66 and 100 around id 7, then the final 100.
    const std::vector<std::uint32_t> expected = {0, 33, 33, 66, 66, 100, 100};
    ASSERT_EQ(reports.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(reports[i].percent, expected[i]) << i;
    expect_final_report_last(reports);
}

TEST(ExportRun, EmptyRunSendsOnlyTheFinalReport) {
    FakeGame game;
    const auto reports = run(game, {}, 4);
    ASSERT_EQ(reports.size(), 1u);
    expect_final_report_last(reports);
}

TEST(ExportRun, SkippedIdsGetOneReportAndCountTowardsTheEnd) {
    FakeGame game;
    game.skipped_ids = {1, 2};
    const auto reports = run(game, {0, 1, 2, 3}, 1);
    EXPECT_EQ(game.exported, (std::multiset<std::uint64_t>{0, 3}));
    // Ids 0 and 3 report twice, skipped ids 1 and 2 once each at 2 of 4 and 3 of 4, plus the final
    // report.
    ASSERT_EQ(reports.size(), 2 + 1 + 1 + 2 + 1u);
    EXPECT_EQ(reports[2].percent, 50u);  // after the first skipped id
    EXPECT_EQ(reports[3].percent, 75u);
    expect_final_report_last(reports);
}

TEST(ExportRun, ThrowingAssetStillEndsWithItsReportAndTheRunGoesOn) {
    FakeGame game;
    game.throwing_ids = {0, 5};
    const auto reports = run(game, ids_up_to(8), 2);
    // The fake records the asset before throwing, so all 8 appear.
    EXPECT_EQ(game.exported.size(), 8u);
    EXPECT_EQ(reports.size(), 2 * 8 + 1u);
    expect_final_report_last(reports);
}

TEST(ExportRun, CancelBeforeTheStartExportsNothing) {
    FakeGame game;
    // The scheduler's loop condition fails at once, so only the final report is sent.
    const std::atomic<bool> cancel = true;
    const auto reports = run(game, ids_up_to(10), 4, 0, &cancel);
    EXPECT_TRUE(game.exported.empty());
    ASSERT_EQ(reports.size(), 1u);
    expect_final_report_last(reports);
}

TEST(ExportRun, CancelDuringTheRunLetsOnlyStartedJobsFinish) {
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        FakeGame game;
        std::atomic<bool> cancel = false;
        std::atomic<int> starts = 0;
        // Cancel is set from inside a running job; the scheduler reads it at its loop head and
        // again after each permit it waits for.
        game.on_start = [&](std::uint64_t) {
            if (++starts == 3) cancel = true;
        };
        constexpr std::uint64_t limit = 2;
        const auto reports = run(game, ids_up_to(50), limit, threads, &cancel);
        // The third start cancels; at most the jobs already holding a permit then finish.
        EXPECT_GE(game.exported.size(), 3u);
        EXPECT_LE(game.exported.size(), 3 + limit);
        expect_final_report_last(reports);
    }
}

TEST(ExportRun, QueuedIdsJoinTheRunOnceEach) {
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        FakeGame game;
        // Starting from 1 and 2: 1 queues 2 (already seen), 10 and 11; 2 queues 10 (seen); 10 adds
        // only 12; 12 adds 13; six ids in all.
        game.queues = {{1, {2, 10, 11}}, {2, {10}}, {10, {11, 12, 1}}, {12, {13}}};
        const auto reports = run(game, {1, 2}, 4, threads);
        EXPECT_EQ(game.exported, (std::multiset<std::uint64_t>{1, 2, 10, 11, 12, 13}));
        EXPECT_EQ(reports.size(), 2 * 6 + 1u);
        expect_final_report_last(reports);
    }
}

TEST(ExportRun, IdsQueuedByTheLastJobsAreNotLost) {
    // Every export queues a new id just before it ends, so the scheduler keeps meeting an empty
    // queue while jobs are about to fill it.
    FakeGame game;
    game.work = 0us;
    // Each id queues id + 1000, and those ids queue nothing, so exactly 400 exports are expected.
    for (std::uint64_t id = 0; id < 200; ++id) game.queues[id] = {id + 1000};
    const auto reports = run(game, ids_up_to(200), 4);
    EXPECT_EQ(game.exported.size(), 400u);
    // A set of the same size shows that no id ran twice.
    EXPECT_EQ(std::set<std::uint64_t>(game.exported.begin(), game.exported.end()).size(), 400u);
    EXPECT_EQ(reports.size(), 2 * 400 + 1u);
    expect_final_report_last(reports);
}

TEST(ExportRun, NoProgressAndNoQueueStillRunEveryAsset) {
    FakeGame game;
    // With a null queue no queued ids are taken, and an empty progress makes run_export skip every
    // report.
    run_export({ids_up_to(5), game.export_one(), nullptr, nullptr, {}, 2, nullptr});
    EXPECT_EQ(game.exported.size(), 5u);
}

}  // namespace
}  // namespace quarn
