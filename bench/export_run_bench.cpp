// The export scheduler under a large run: 10,000 fake assets of 50 µs of work each with 4 in
// flight. Reports assets per second, the most assets seen in flight and the processor time the
// scheduler's own thread spent (it waits on a semaphore, so it should be close to nothing).
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "quarn-app/export/export_run.hpp"
#include "quarn-app/message.hpp"

namespace {

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void busy_for(std::chrono::microseconds work) {
    const auto end = std::chrono::steady_clock::now() + work;
    while (std::chrono::steady_clock::now() < end) {}
}

void BM_ExportRun(benchmark::State& state) {
    const auto assets = static_cast<std::uint64_t>(state.range(0));
    const auto limit = static_cast<std::uint64_t>(state.range(1));
    std::vector<std::uint64_t> ids(assets);
    for (std::uint64_t i = 0; i < assets; ++i) ids[i] = i;
    std::atomic<std::uint64_t> in_flight = 0, peak = 0;
    double scheduler_cpu = 0;
    for (auto _ : state) {
        auto [sender, receiver] = quarn::make_channel<quarn::Message>();
        const double cpu_before = thread_cpu_seconds();
        quarn::run_export({ids,
                           [&](std::uint64_t, const std::function<void()>& started) {
                               started();
                               const auto now = ++in_flight;
                               auto seen = peak.load();
                               while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
                               busy_for(std::chrono::microseconds(50));
                               --in_flight;
                           },
                           nullptr, nullptr, [&](quarn::ExportProgress report) { sender.send(report); }, limit,
                           nullptr});
        scheduler_cpu += thread_cpu_seconds() - cpu_before;
        state.PauseTiming();
        while (receiver.try_recv()) {}
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * assets));
    state.counters["peak_in_flight"] = static_cast<double>(peak.load());
    state.counters["scheduler_cpu_ms_per_run"] = scheduler_cpu * 1000.0 / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ExportRun)->Args({10000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
