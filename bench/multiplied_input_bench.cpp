// Small inputs that claim far more than they hold through what they name again and again; each
// must end, exported or refused naming its cause, within about 2 s of CPU and 500 MB:
//   inheriting_game_export_all: Export All (every model format) of the inheriting game
//   (inheriting_game.hpp): a parent of 100 textures, a child inheriting it 1,000 times, a model
//   of 64 meshes naming the child; inheriting_child_material reads the child alone.
//   material_textures/<order>/<n>: one declaration of n textures read: usages that fall, or
//   usages from the images' words behind as many textures of another usage
//   (textured_declaration).
//   long_motion_name/<MiB>: a "geistmotion" entry whose motion is named by that many MiB, stored
//   in about 0.5 MB (long_motion_name_entry), exported.
//   blend_shapes_naming_one_mask/<shapes>: a base model of 65,536 vertices whose shapes all name
//   the mask records of the first, which moves every vertex, read.
//   chunks_naming_one_stream/<records>: Export All of an animation whose chunk records all name
//   the one 6,144-byte stream of its key file, each claiming its 256 MiB
//   (write_chunk_claiming_game); the label is the animation's status.
// Each peak_rss_mb is the process's resident high mark over the benchmark, from what it held
// before; the CPU time is the process's, the worker pool's included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "src/catalogue/asset_names.hpp"
#include "src/game/error_text.hpp"
#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/base_model_asset.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/hostile_geist_entries.hpp"
#include "src/tests/fixtures/inheriting_game.hpp"
#include "src/tests/fixtures/peak_memory.hpp"
#include "src/tests/fixtures/skinned_model_resources.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ombrel;

constexpr std::uint32_t EVERY_MODEL_FORMAT = 0xEF;

void report_peak(benchmark::State& state) { state.counters["peak_rss_mb"] = double(fixtures::peak_memory()) / 1e6; }

const MaterialRecord& material_named(const AssetTable& assets, std::string_view name) {
    for (const auto& [id, asset] : assets) {
        if (const auto* material = asset.get<MaterialRecord>(); material && material->location.name == name) {
            return *material;
        }
    }
    throw std::logic_error("no such material");
}

// The inheriting game written into `folder` and loaded into `catalogue`; false, with the
// benchmark skipped, when it does not load.
bool load_inheriting_game(benchmark::State& state, const fixtures::GameFolder& folder, const Catalogue& catalogue) {
    if (!load_files(catalogue, quarn::LOAD_KINDS, {fixtures::write_inheriting_game(folder, {})})) return true;
    state.SkipWithError("the game does not load");
    return false;
}

// Exports every row of `catalogue` once a run, each run into a new folder below `folder`, from a
// fresh peak memory; the number of rows.
std::size_t export_all_runs(benchmark::State& state, const Catalogue& catalogue, quarn::Settings settings,
                            const fs::path& folder) {
    std::vector<std::uint64_t> rows(catalogue.visible_list->read()->size());
    std::iota(rows.begin(), rows.end(), std::uint64_t{0});
    fixtures::reset_peak_memory();
    int run = 0;
    for (auto _ : state) {
        settings.output_directory = folder / ("out" + std::to_string(++run));
        export_rows(catalogue, settings, {}, rows);
    }
    return rows.size();
}

void inheriting_game_export_all(benchmark::State& state) {
    fixtures::GameFolder folder;
    const auto catalogue = Catalogue::create();
    if (!load_inheriting_game(state, folder, catalogue)) return;
    quarn::Settings settings;
    settings.model_settings = EVERY_MODEL_FORMAT;
    const std::size_t rows = export_all_runs(state, catalogue, settings, folder.path());
    std::size_t exported = 0;
    for (const auto& [id, asset] : *catalogue.asset_table->read()) exported += asset.status() == AssetStatus::Exported;
    state.counters["rows"] = double(rows);
    state.counters["exported"] = double(exported);
    report_peak(state);
}
BENCHMARK(inheriting_game_export_all)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

void inheriting_child_material(benchmark::State& state) {
    fixtures::GameFolder folder;
    const auto catalogue = Catalogue::create();
    if (!load_inheriting_game(state, folder, catalogue)) return;
    const auto table = catalogue.asset_table->read();
    const auto context = make_read_context(*table, catalogue.stream_db);
    fixtures::reset_peak_memory();
    std::size_t textures = 0;
    for (auto _ : state) {
        auto material = read_material(context, material_named(*table, "mat/child"));
        textures = material ? material->textures.size() : 0;
    }
    state.counters["textures"] = double(textures);
    report_peak(state);
}
BENCHMARK(inheriting_child_material)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(1);

void material_textures(benchmark::State& state, const char* before, const char* after) {
    const auto half = static_cast<std::size_t>(state.range(0)) / 2;
    std::vector<std::string> parameters(half, before);
    parameters.resize(2 * half, after);
    const auto textured = fixtures::textured_declaration("m", parameters);
    fixtures::GameFolder folder;
    const AssetTable assets = fixtures::declaration_catalogue(folder, {textured.declaration}, textured.images);
    const auto context = make_read_context(assets, StreamDbCache{});
    fixtures::reset_peak_memory();
    std::size_t textures = 0;
    for (auto _ : state) {
        auto material = read_material(context, material_named(assets, "m"));
        textures = material ? material->textures.size() : 0;
    }
    state.counters["textures"] = double(textures);
    report_peak(state);
}
BENCHMARK_CAPTURE(material_textures, falling, "heightmap", "albedo")
    ->DenseRange(20'000, 80'000, 20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(material_textures, image_word, "albedo", "custom")
    ->DenseRange(20'000, 80'000, 20'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void long_motion_name(benchmark::State& state) {
    const auto entry = fixtures::long_motion_name_entry(std::uint64_t(state.range(0)) << 20);
    fixtures::GeistGame game;
    fixtures::reset_peak_memory();
    ExportResult result;
    for (auto _ : state) {
        result = fixtures::export_compressed_geist_entry(game, true, "geist/idle.gm", entry.stream, entry.raw_size,
                                                         game.folder.path() / "out");
    }
    state.SetLabel(result ? "exported" : error_text(AssetExportError(result.error())));
    state.counters["stored_kb"] = double(entry.stream.size()) / 1e3;
    report_peak(state);
}
BENCHMARK(long_motion_name)
    ->Arg(12)
    ->Arg(25)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

void blend_shapes_naming_one_mask(benchmark::State& state) {
    constexpr std::size_t VERTICES = 65'536;
    fixtures::SkinnedMesh mesh{.vertices = std::vector<fixtures::SkinnedVertex>(VERTICES), .faces = {{0, 1, 2}}};
    fixtures::FixtureBlendShape moving{.name = "first"};
    for (std::uint32_t v = 0; v < VERTICES; ++v) moving.deltas[v] = {0x3C00, 0, 0};
    mesh.blend_shapes.push_back(std::move(moving));
    mesh.blend_shapes.resize(std::size_t(state.range(0)), {.name = "again", .masks_of = 0});
    const auto built = fixtures::base_model_resource({.meshes = {std::move(mesh)}});
    fixtures::SkinnedModelGame game;
    game.add_skeleton(name_hash("skeletons/base"), {.bones = {{"root"}}});
    const ModelRecord model = game.base_model(built, 0x100);
    fixtures::reset_peak_memory();
    ReadResult<quarn::Model> read;
    for (auto _ : state) read = read_base_model(game.context(), model);
    state.SetLabel(read ? "read" : error_text(read.error()));
    state.counters["entry_kb"] = double(built.entry.size()) / 1e3;
    state.counters["block_kb"] = double(built.geometry.size()) / 1e3;
    report_peak(state);
}
BENCHMARK(blend_shapes_naming_one_mask)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(1);

void chunks_naming_one_stream(benchmark::State& state) {
    fixtures::GameFolder folder;
    const auto catalogue = Catalogue::create();
    const auto records = static_cast<std::uint16_t>(state.range(0));
    if (load_files(catalogue, quarn::LOAD_KINDS, {fixtures::write_chunk_claiming_game(folder, records)})) {
        state.SkipWithError("the game does not load");
        return;
    }
    export_all_runs(state, catalogue, {}, folder.path());
    for (const auto& [id, asset] : *catalogue.asset_table->read()) {
        if (asset.kind() == AssetKind::Animation) state.SetLabel(std::string(asset_status_label(asset.status())));
    }
    report_peak(state);
}
BENCHMARK(chunks_naming_one_stream)
    ->Arg(2)
    ->Arg(64)
    ->Arg(65'535)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace
