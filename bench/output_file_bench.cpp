// Small output files, where what a file costs beyond its bytes shows: 2,000 files of 4 KiB
// written whole (OutputFile::create, write, commit), all into one folder or each into a folder of
// its own; and 1,000 pairs of 4 KiB committed together. One writer, or 4 writers at once. Files
// per second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "quarn-utils/output_file.hpp"

namespace {

namespace fs = std::filesystem;

// Each file is 4 KiB of 'x'. Pairs count as two files each, so both runs write 2,000 files per
// iteration.
constexpr std::size_t FILE_COUNT = 2000;
constexpr std::size_t PAIR_COUNT = 1000;
const std::string CONTENT(4096, 'x');

// Naming the folder by process id keeps concurrent runs apart. The destructor deletes it with
// everything written.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("output_file_bench_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

// The && chain stops at the first failure: nothing is written if create fails, and commit only
// follows a successful write.
bool write_one(const fs::path& target) {
    auto file = quarn::OutputFile::create(target);
    return file && file->write(CONTENT) && file->commit();
}

// Both files are created and written before commit_together runs. It is reached only when every
// earlier step succeeded.
bool write_pair(const fs::path& folder, std::size_t i) {
    auto main = quarn::OutputFile::create(folder / ("m" + std::to_string(i) + ".obj"));
    auto companion = quarn::OutputFile::create(folder / ("m" + std::to_string(i) + ".mtl"));
    return main && companion && main->write(CONTENT) && companion->write(CONTENT) && commit_together(*main, *companion);
}

// Runs `one(i)` for every i below `count` on `writers` threads.
template <class One>
bool run(std::size_t count, std::size_t writers, One&& one) {
    // Each thread takes its next index with an atomic increment, so every index below count goes
    // to exactly one thread.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < writers; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) {
                // A failure is recorded, but the remaining indices still run.
                if (!one(i)) failed = true;
            }
        });
    }
    // The threads are joined before failed is read, so every result is counted.
    for (auto& thread : threads) thread.join();
    return !failed;
}

void BM_SmallFiles(benchmark::State& state) {
    const bool own_folders = state.range(0) != 0;
    const auto writers = static_cast<std::size_t>(state.range(1));
    Folder folder;
    bool ok = true;
    for (auto _ : state) {
        // Once ok is false, the && skips run for the rest of the iterations.
        ok = ok && run(FILE_COUNT, writers, [&](std::size_t i) {
                 const auto name = "f" + std::to_string(i);
                 if (!own_folders) return write_one(folder.path / name);
                 // With a folder per file, creating that folder is inside the timed region.
                 fs::create_directories(folder.path / name);
                 return write_one(folder.path / name / "file.png");
             });
        // Emptying the folder outside the timing means every iteration creates new files instead
        // of replacing old ones.
        state.PauseTiming();
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("a write failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * FILE_COUNT));
}

void BM_Pairs(benchmark::State& state) {
    const auto writers = static_cast<std::size_t>(state.range(0));
    Folder folder;
    bool ok = true;
    for (auto _ : state) {
        ok = ok && run(PAIR_COUNT, writers, [&](std::size_t i) { return write_pair(folder.path, i); });
        state.PauseTiming();
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
        state.ResumeTiming();
    }
    if (!ok) state.SkipWithError("a write failed");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * PAIR_COUNT * 2));
}

BENCHMARK(BM_SmallFiles)
    ->ArgNames({"own_folders", "writers"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Real time is used because the writing happens on worker threads. The main thread's CPU time
// would leave their work out.
BENCHMARK(BM_Pairs)->ArgName("writers")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
