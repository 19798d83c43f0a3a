// Export All as the program runs it, each run into a fresh output folder, where what a run costs
// beyond the bytes it writes shows: folders, hidden files and renames.
//   export_game: the export game (src/tests/fixtures/export_game.hpp) in every model format, 38
//   files, mostly small, in a dozen folders.
//   generated_game: the generated game of 10,000 entries (src/tests/fixtures/generated_game.hpp)
//   in every model format, where about half the assets fail before they write anything.
//   claiming_game: 20 entries that store 287 KB each and claim 1 GiB (claiming_game.hpp), read by
//   the real decoder; each ends refused or exported. Run it alone to read peak memory from
//   /usr/bin/time -v.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/generated_game.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace {

namespace fs = std::filesystem;
using ombrel::fixtures::GameFolder;

constexpr std::uint32_t EVERY_MODEL_FORMAT = 0xEF;
constexpr std::size_t GENERATED_ENTRIES = 10'000;
constexpr std::size_t CLAIMING_PER_KIND = 4;

void export_all(benchmark::State& state, const GameFolder& game, const fs::path& archive) {
    const auto catalogue = ombrel::Catalogue::create();
    if (ombrel::load_files(catalogue, quarn::LOAD_KINDS, {archive})) {
        state.SkipWithError("the game does not load");
        return;
    }
    quarn::Settings settings;
    settings.model_settings = EVERY_MODEL_FORMAT;
    std::vector<std::uint64_t> rows(catalogue.visible_list->read()->size());
    std::iota(rows.begin(), rows.end(), std::uint64_t{0});
    // A new folder each run, as a first export into a folder meets it.
    int run = 0;
    for (auto _ : state) {
        settings.output_directory = game.path() / ("out" + std::to_string(++run));
        ombrel::export_rows(catalogue, settings, {}, rows);
        state.PauseTiming();
        fs::remove_all(*settings.output_directory);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows.size());
}

void BM_ExportAll_export_game(benchmark::State& state) {
    GameFolder game;
    export_all(state, game, ombrel::fixtures::write_export_game(game).archive);
}

void BM_ExportAll_generated_game(benchmark::State& state) {
    const ombrel::ScopedOodleDecoder decoder(ombrel::fixtures::stand_in_decoder());
    GameFolder game;
    ombrel::fixtures::write_generated_game(game, GENERATED_ENTRIES);
    export_all(state, game, game.path() / ombrel::BASE_ARCHIVES.front());
}

void BM_ExportAll_claiming_game(benchmark::State& state) {
    GameFolder game;
    export_all(state, game, ombrel::fixtures::write_claiming_game(game, CLAIMING_PER_KIND));
}

BENCHMARK(BM_ExportAll_export_game)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAll_generated_game)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportAll_claiming_game)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
