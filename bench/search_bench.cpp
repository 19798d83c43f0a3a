// The asset list's quick operations over a large game of 500,000 listed records. The shell runs
// them on its own thread: a search on every edit of the search field (three name terms and one
// range: under 50 ms), and the row cells of a screenful of rows each time it builds the list view
// (well under a millisecond).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <fmt/format.h>

#include "src/catalogue/asset_rows.hpp"
#include "src/catalogue/asset_search.hpp"
#include "src/catalogue/visible_list.hpp"

namespace ombrel {
namespace {

constexpr std::size_t LISTED = 500'000;
constexpr std::uint32_t LIST_EVERYTHING = 0x2F;
constexpr std::uint64_t SCREEN_ROWS = 50;

ResourceLocation named(std::string name) {
    ResourceLocation location;
    location.name = std::move(name);
    location.raw_size = 1536;
    return location;
}

// Names shaped like the game's, mixed case, over every listed kind with its numbers.
Catalogue large_catalogue() {
    std::mt19937 random(11);
    const char* folders[] = {"textures/env/Rock", "models/props/barrel", "chars/hero/body",      "maps/city/block",
                             "anims/npc/walk",    "fx/sparks",           "materials/metal/rust", "textures/env/grass"};
    Catalogue catalogue = Catalogue::create();
    auto table = catalogue.asset_table->write();
    table->reserve(LISTED);
    for (std::size_t i = 0; table->size() < LISTED; ++i) {
        const std::string stem = fmt::format("{}_{:x}_{}", folders[random() % std::size(folders)], random() % 4096, i);
        const auto count = static_cast<std::uint16_t>(random() % 200);
        Asset asset{SkeletonRecord{}};
        switch (i % 6) {
            case 0:
            case 1:
                asset = {ImageRecord{.location = named(stem + ".tga$mtlkind=stone"), .width = count, .height = count}};
                break;
            case 2:
                asset = {ModelRecord{.location = named(stem + ".lwo$dmg"),
                                     .mesh_count = count,
                                     .bone_count = count,
                                     .resource_kind = ModelResourceKind::BaseModel}};
                break;
            case 3:
                asset = {AnimationRecord{.location = named(stem + ".anim"), .frame_rate = 30, .frame_count = count}};
                break;
            case 4: asset = {MaterialRecord{.location = named(stem)}}; break;
            default: asset = {RawFileRecord{.location = named(stem + ".bin"), .type_name = "rs_emb_sfile"}}; break;
        }
        const std::uint64_t id = asset.id();
        table->emplace(id, std::move(asset));
    }
    *catalogue.visible_list->write() = build_visible_list(*table, LIST_EVERYTHING);
    return catalogue;
}

const Catalogue& shared_catalogue() {
    static const Catalogue catalogue = large_catalogue();
    return catalogue;
}

void BM_SearchThreeTermsAndARange(benchmark::State& state) {
    const Catalogue& catalogue = shared_catalogue();
    quarn::SearchQuery query;
    query.names[0] = {quarn::NameTerm::Kind::Include, "env"};
    query.names[1] = {quarn::NameTerm::Kind::Include, "rock"};
    query.names[2] = {quarn::NameTerm::Kind::Exclude, "_1"};
    query.bone_count = {0, 150};  // passes most records, so most names are built and searched
    for (auto _ : state) {
        search_catalogue(catalogue, query);
    }
    state.counters["matches"] = static_cast<double>(catalogue.search_result->read()->value().size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(LISTED));
}
BENCHMARK(BM_SearchThreeTermsAndARange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RowInfoScreenful(benchmark::State& state) {
    const Catalogue& catalogue = shared_catalogue();
    search_catalogue(catalogue, std::nullopt);
    std::uint64_t first = 0;
    for (auto _ : state) {
        for (std::uint64_t row = first; row < first + SCREEN_ROWS; ++row) {
            benchmark::DoNotOptimize(row_info(catalogue, row));
        }
        first = (first + 7919) % (LISTED - SCREEN_ROWS);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(SCREEN_ROWS));
}
BENCHMARK(BM_RowInfoScreenful)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ombrel
