// Export All of the export game (src/tests/fixtures/export_game.hpp) in every model format, as the
// program runs it: 38 files, mostly small, in a dozen folders, each run into a fresh output folder.
// What a run costs beyond the bytes it writes shows here: folders, hidden files and renames.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t EVERY_MODEL_FORMAT = 0xEF;

void BM_ExportAll(benchmark::State& state) {
    ombrel::fixtures::GameFolder game;
    const auto archive = ombrel::fixtures::write_export_game(game).archive;
    const auto catalogue = ombrel::Catalogue::create();
    if (ombrel::load_files(catalogue, quarn::LOAD_KINDS, {archive})) {
        state.SkipWithError("the export game does not load");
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
}

BENCHMARK(BM_ExportAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
