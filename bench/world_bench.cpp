// World exports of level size: a static-instances resource of 100,000 placed models and an
// entities file of 50,000 component entities, read and written as kelp scenes, with the reading
// of the static instances alone for comparison; and the reading of the largest entities text.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "src/catalogue/asset_names.hpp"
#include "src/export/world_export.hpp"
#include "src/readers/static_instances.hpp"
#include "src/readers/world_entities.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/world_resources.hpp"

namespace {

using namespace ombrel;
using namespace ombrel::fixtures;

// Instances refer to models by i % MODELS, so every model index is under 1,000 and fits the 16-bit
// field below.
constexpr std::size_t MODELS = 1000;
constexpr std::size_t STATIC_INSTANCES = 100'000;
constexpr std::size_t ENTITIES = 50'000;

// The set folder cycles through ten: model 1234 is "models/props/set_4/prop_1234.lwo".
std::string model_name(std::size_t i) {
    return "models/props/set_" + std::to_string(i % 10) + "/prop_" + std::to_string(i) + ".lwo";
}

// Keys are the lowercase hash of each name, the key a world's references are looked up by when it
// exports.
AssetTable model_table() {
    AssetTable table;
    for (std::size_t i = 0; i < MODELS; ++i) {
        ModelRecord model;
        model.location.name = model_name(i);
        table.emplace(lowercase_name_hash(model.location.name), Asset{model});
    }
    return table;
}

std::vector<std::uint8_t> level_resource() {
    StaticInstancesFields fields;
    for (std::size_t i = 0; i < MODELS; ++i) fields.model_names.push_back(model_name(i));
    fields.instances.reserve(STATIC_INSTANCES);
    // Each instance gets a distinct name and a position (i, -i, i / 2), and all share one
    // rotation.
    for (std::size_t i = 0; i < STATIC_INSTANCES; ++i) {
        const float f = static_cast<float>(i);
        fields.instances.push_back({.model_index = static_cast<std::uint16_t>(i % MODELS),
                                    .name = "instance_" + std::to_string(i),
                                    .position = {f, -f, 0.5f * f},
                                    .rotation = {0, 0, 0.70710677f, 0.70710677f}});
    }
    return static_instances_resource(fields);
}

std::string level_entities() {
    std::vector<EntityFields> entities;
    entities.reserve(ENTITIES);
    for (std::size_t i = 0; i < ENTITIES; ++i) {
        // Names without extension: each entity resolves through its ".lwo" candidate.
        std::string model = model_name(i % MODELS);
        // Drops the four characters of ".lwo": "models/props/set_3/prop_13.lwo" becomes
        // "models/props/set_3/prop_13".
        model.resize(model.size() - 4);
        entities.push_back({.model = std::move(model),
                            .edit = "spawnPosition = { x = " + std::to_string(i) + "; y = 2.5; z = -3; }\n"});
    }
    return entities_text(entities);
}

// An export run writing below the folder.
ExportContext run_context(const GameFolder& folder) {
    // Output goes to "out" below the fixture folder, and each context gets a fresh queue of its
    // own.
    quarn::Settings settings;
    settings.output_directory = folder.path() / "out";
    auto context = export_context(settings);
    context.queue = std::make_shared<ExportQueue>();
    return context;
}

void BM_ReadStaticInstances(benchmark::State& state) {
    const auto resource = level_resource();
    for (auto _ : state) {
        // A new cursor each iteration starts reading the same bytes from their beginning.
        quarn::ByteCursor cursor(resource);
        auto instances = read_static_instances(cursor);
        if (!instances) state.SkipWithError("the resource did not read");
        benchmark::DoNotOptimize(instances);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * STATIC_INSTANCES));
}
BENCHMARK(BM_ReadStaticInstances)->Unit(benchmark::kMillisecond);

void BM_ExportWorld(benchmark::State& state) {
    // The folder lives for the whole benchmark, so every iteration exports into the same output
    // directory.
    const GameFolder folder;
    WorldRecord world{.location = probe_entry(folder, "staticinstances", level_resource())};
    // The name is set after probe_entry builds the location, replacing whatever name it held.
    world.location.name = "maps/generated/staticinst/level";
    const auto context = run_context(folder);
    const auto assets = model_table();
    for (auto _ : state) {
        // A failed export marks the benchmark as errored, but the loop still runs to its end.
        if (!export_world_asset(context, Asset{world}, assets)) state.SkipWithError("the world did not export");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * STATIC_INSTANCES));
}
BENCHMARK(BM_ExportWorld)->Unit(benchmark::kMillisecond);

void BM_ExportWorldEntities(benchmark::State& state) {
    // The decoder stays installed for the whole benchmark, covering the entry read in every export
    // below.
    const ScopedOodleDecoder decoder(stand_in_decoder());
    const GameFolder folder;
    WorldEntitiesRecord entities{.location = probe_entry(folder, "compfile", entities_entry(level_entities()))};
    entities.location.name = "maps/level.entities";
    const auto context = run_context(folder);
    const auto assets = model_table();
    for (auto _ : state) {
        if (!export_world_entities_asset(context, Asset{entities}, assets)) {
            state.SkipWithError("the entities did not export");
        }
    }
    // Items are entities, so the rate reads as entities exported per second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * ENTITIES));
}
BENCHMARK(BM_ExportWorldEntities)->Unit(benchmark::kMillisecond);

// The most text an entities file may claim, really decoding from 24 KiB of memset blocks: the
// reading holds the text once (run alone and watch the peak resident memory to see it).
void BM_ReadEntitiesTextOfMemsetBlocks(benchmark::State& state) {
    // The block count is the largest text size divided by the block size, so the decoded text
    // fills that many memset blocks.
    const auto entry = memset_entities_entry(MAX_ENTITIES_TEXT_SIZE / MEMSET_BLOCK_SIZE, 'x');
    for (auto _ : state) {
        quarn::ByteCursor cursor(entry);
        auto text = read_entities_text(cursor);
        if (!text) state.SkipWithError("the text did not read");
        benchmark::DoNotOptimize(text);
    }
    // Bytes count the full maximum text per iteration, so the rate reads as decoded text per
    // second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MAX_ENTITIES_TEXT_SIZE));
}
BENCHMARK(BM_ReadEntitiesTextOfMemsetBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
