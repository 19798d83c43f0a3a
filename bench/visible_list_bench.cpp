// Building the visible list of a large game: filter and sort 500,000 mixed records on the worker
// pool. Target: under 300 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <fmt/format.h>

#include "src/catalogue/visible_list.hpp"

namespace ombrel {
namespace {

// Builds a default-constructed record of any kind that has a location and sets only its name;
// every other field keeps its default, so the filter and sort see names and the few fields set
// below.
template <class Record>
Record record_named(std::string name) {
    Record record;
    record.location.name = std::move(name);
    return record;
}

// Names shaped like the game's: folders, extensions, "$" options, a few shared stems.
AssetTable mixed_table(std::size_t count) {
    // A fixed seed makes every run build the same table, so timings compare across runs.
    std::mt19937 random(7);
    const char* folders[] = {"textures/env/rock", "models/props/barrel", "chars/hero/body",     "maps/city/block",
                             "anims/npc/walk",    "fx/sparks",           "materials/metal/rust"};
    AssetTable table;
    table.reserve(count);
    // The loop ends on the table's size, not on i, so it runs until count records are held even if
    // some insert adds no entry; i still rises each pass, giving every name a distinct index.
    for (std::size_t i = 0; table.size() < count; ++i) {
        // The hex suffix is drawn below count / 4, so stems repeat across records: for 500,000
        // records it stays under 0x1e848, about four records per stem on average.
        const std::string stem = fmt::format("{}_{:x}", folders[random() % std::size(folders)], random() % (count / 4));
        Asset asset{SkeletonRecord{}};
        // Eight kinds in turn, images taking two of every eight slots: of 500,000 records, 125,000
        // are images and 62,500 are of each other kind.
        switch (i % 8) {
            case 0:
            case 1: {
                auto image =
                    record_named<ImageRecord>(fmt::format("{}.tga$mtlkind=stone$smoothnessnormal={}", stem, i));
                image.usage = static_cast<std::uint32_t>(random() % 30);
                asset = {image};
                break;
            }
            case 2: asset = {record_named<ModelRecord>(fmt::format("{}.lwo$dmg={}", stem, i))}; break;
            case 3: asset = {record_named<MaterialRecord>(fmt::format("{}_{}", stem, i))}; break;
            case 4: asset = {record_named<AnimationRecord>(fmt::format("{}_{}.anim$fast", stem, i))}; break;
            case 5: {
                auto raw_file = record_named<RawFileRecord>(fmt::format("{}_{}.bin", stem, i));
                raw_file.type_name = "rs_emb_sfile";
                raw_file.location.locale = static_cast<Locale>(400 + random() % 36);
                asset = {raw_file};
                break;
            }
            case 6:
                asset = {record_named<WorldRecord>(fmt::format("0123456789abcdef0123456789{}_{}.si", stem, i))};
                break;
            default: asset = {record_named<SkeletonRecord>(fmt::format("{}_{}.skel", stem, i))}; break;
        }
        const std::uint64_t id = asset.id();
        table.emplace(id, std::move(asset));
    }
    return table;
}

void BM_BuildVisibleList(benchmark::State& state) {
    const AssetTable table = mixed_table(static_cast<std::size_t>(state.range(0)));
    constexpr std::uint32_t everything = 0x7F;
    for (auto _ : state) {
        // Each iteration rebuilds from the same table; DoNotOptimize keeps the returned list alive
        // so the build is not dropped.
        benchmark::DoNotOptimize(build_visible_list(table, everything));
    }
    // Items are records, so the reported rate is records filtered and sorted per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildVisibleList)->Arg(500'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ombrel
