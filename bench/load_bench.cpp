// Loading a generated game of 500,000 probed entries (images, models, hair, animations and geist
// graphs, every other one compressed) from the page cache, in five archives with one stream
// database file: the time of a whole load, the CPU time of all its threads, and peak memory
// against the size of the archive indexes. Archives are read as index plus one read per run of
// neighbouring probed entries, never buffered whole, so the peak is the catalogue itself plus one
// archive's records in flight.
//
// Counters: index_mb (headers, entry tables and string blocks of all archives), rss_before_mb
// (resident before the first load), peak_rss_mb (the process's high mark, reached by the loads),
// peak_over_index (peak_rss_mb / index_mb; the aim is at most 1.25). The first repetition is the
// load a user waits for: the process's memory is fresh then, and on some machines first-touch
// page faults cost more than the work itself.
//
// load_claiming_game loads the game an attacker writes (claiming_game.hpp): four entries of each
// probed kind, each storing 287 KB and claiming 1 GiB, read by the real decoder. Its cost is what
// the entries store, not what they claim; run it alone to read its peak_rss_mb.
// load_running_out_game loads 64 "anim" entries of 24 KiB claiming 1 GiB whose probes run out of
// every prefix they are given (write_running_out_game): the most a probe decodes and holds, on
// each worker thread; run it alone to read its peak_rss_mb.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/generated_game.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace {

using namespace ombrel::fixtures;

constexpr std::size_t ENTRIES = 500'000;
constexpr std::size_t CLAIMING_PER_KIND = 4;
constexpr std::uint32_t LOAD_SETTINGS = 0x1F;
constexpr double MI_B = 1024.0 * 1024.0;

struct GeneratedGame {
    std::unique_ptr<GameFolder> folder;
    std::filesystem::path picked;
    std::uint64_t index_bytes = 0;
};

// The game is written by a child process, so the memory that takes never counts as the load's.
const GeneratedGame& game() {
    static const GeneratedGame generated = [] {
        GeneratedGame made;
        made.folder = std::make_unique<GameFolder>();
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return made;
        const pid_t child = fork();
        if (child == 0) {
            const std::uint64_t index_bytes = write_generated_game(*made.folder, ENTRIES);
            const bool sent = write(pipe_ends[1], &index_bytes, sizeof index_bytes) == sizeof index_bytes;
            _exit(sent ? 0 : 1);  // no destructors: the folder belongs to the parent
        }
        close(pipe_ends[1]);
        if (child > 0 && read(pipe_ends[0], &made.index_bytes, sizeof made.index_bytes) == sizeof made.index_bytes) {
            made.picked = made.folder->path() / ombrel::BASE_ARCHIVES.front();
        }
        close(pipe_ends[0]);
        if (child > 0) waitpid(child, nullptr, 0);
        return made;
    }();
    return generated;
}

double resident_mib() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / MI_B;
}

double peak_resident_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0 / MI_B;
}

void load_game(benchmark::State& state) {
    ombrel::ScopedOodleDecoder decoder(stand_in_decoder());
    const auto& generated = game();
    if (generated.picked.empty()) {
        state.SkipWithError("writing the game failed");
        return;
    }
    const double before = resident_mib();
    auto catalogue = ombrel::Catalogue::create();
    for (auto _ : state) {
        if (ombrel::load_files(catalogue, LOAD_SETTINGS, {generated.picked})) state.SkipWithError("load failed");
    }
    if (catalogue.visible_list->read()->size() != ENTRIES) state.SkipWithError("entries missing");
    state.SetItemsProcessed(std::int64_t(state.iterations() * ENTRIES));
    state.counters["index_mb"] = double(generated.index_bytes) / MI_B;
    state.counters["rss_before_mb"] = before;
    state.counters["peak_rss_mb"] = peak_resident_mib();
    state.counters["peak_over_index"] = peak_resident_mib() / (double(generated.index_bytes) / MI_B);
}
BENCHMARK(load_game)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void load_claiming_game(benchmark::State& state) {
    GameFolder folder;
    const auto archive = write_claiming_game(folder, CLAIMING_PER_KIND);
    auto catalogue = ombrel::Catalogue::create();
    for (auto _ : state) {
        if (ombrel::load_files(catalogue, LOAD_SETTINGS, {archive})) state.SkipWithError("load failed");
    }
    if (catalogue.visible_list->read()->size() != CLAIMING_PER_KIND * CLAIMING_TYPES.size()) {
        state.SkipWithError("entries missing");
    }
    state.counters["peak_rss_mb"] = peak_resident_mib();
}
BENCHMARK(load_claiming_game)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

void load_running_out_game(benchmark::State& state) {
    constexpr std::size_t RUNNING_OUT_ENTRIES = 64;
    GameFolder folder;
    const auto archive = write_running_out_game(folder, RUNNING_OUT_ENTRIES);
    auto catalogue = ombrel::Catalogue::create();
    for (auto _ : state) {
        if (ombrel::load_files(catalogue, LOAD_SETTINGS, {archive})) state.SkipWithError("load failed");
    }
    std::size_t not_supported = 0;
    for (const auto& [id, asset] : *catalogue.asset_table->read()) {
        not_supported += asset.status() == ombrel::AssetStatus::NotSupported;
    }
    state.counters["not_supported"] = double(not_supported);
    state.counters["peak_rss_mb"] = peak_resident_mib();
}
BENCHMARK(load_running_out_game)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

}  // namespace
