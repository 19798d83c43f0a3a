// The asset list's quick operations over a large game of 500,000 listed records. The shell runs
// them on its own thread: a search on every edit of the search field, within one frame (three
// name terms and one range, or a term no name holds: under 16 ms each), and the row cells of a
// screenful of rows each time it builds the list view (well under a millisecond).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "src/catalogue/asset_rows.hpp"
#include "src/catalogue/asset_search.hpp"
#include "src/catalogue/visible_list.hpp"

namespace ombrel {
namespace {

constexpr std::size_t LISTED = 500'000;
constexpr std::uint32_t LIST_EVERYTHING = 0x2F;
constexpr std::uint64_t SCREEN_ROWS = 50;

constexpr std::size_t RECORDS_PER_ARCHIVE = 100'000;

ResourceLocation named(quarn::SharedText name) {
    ResourceLocation location;
    location.name = std::move(name);
    location.raw_size = 1536;
    return location;
}

// Names as a load keeps them: each archive's names are parts of one text pool, in archive order.
std::vector<quarn::SharedText> pooled_names(const std::vector<std::string>& names) {
    std::vector<quarn::SharedText> parts;
    for (std::size_t first = 0; first < names.size(); first += RECORDS_PER_ARCHIVE) {
        const std::size_t end = std::min(names.size(), first + RECORDS_PER_ARCHIVE);
        std::string text;
        for (std::size_t i = first; i < end; ++i) text += names[i];
        const quarn::SharedText pool(std::move(text));
        for (std::size_t i = first, offset = 0; i < end; offset += names[i].size(), ++i) {
            parts.push_back(pool.substr(offset, names[i].size()));
        }
    }
    return parts;
}

// Names shaped like the game's, mixed case, over every listed kind with its numbers.
Catalogue large_catalogue() {
    std::mt19937 random(11);
    const char* folders[] = {"textures/env/Rock", "models/props/barrel", "chars/hero/body",      "maps/city/block",
                             "anims/npc/walk",    "fx/sparks",           "materials/metal/rust", "textures/env/grass"};
    const char* extensions[] = {".tga$mtlkind=stone", ".tga$mtlkind=stone", ".lwo$dmg", ".anim", "", ".bin"};
    std::vector<std::string> names;
    std::vector<std::uint16_t> counts;
    for (std::size_t i = 0; i < LISTED; ++i) {
        names.push_back(fmt::format("{}_{:x}_{}{}", folders[random() % std::size(folders)], random() % 4096, i,
                                    extensions[i % std::size(extensions)]));
        counts.push_back(static_cast<std::uint16_t>(random() % 200));
    }
    const auto pooled = pooled_names(names);

    Catalogue catalogue = Catalogue::create();
    auto table = catalogue.asset_table->write();
    table->reserve(LISTED);
    for (std::size_t i = 0; i < LISTED; ++i) {
        const std::uint16_t count = counts[i];
        Asset asset{SkeletonRecord{}};
        switch (i % std::size(extensions)) {
            case 0:
            case 1: asset = {ImageRecord{.location = named(pooled[i]), .width = count, .height = count}}; break;
            case 2:
                asset = {ModelRecord{.location = named(pooled[i]),
                                     .mesh_count = count,
                                     .bone_count = count,
                                     .resource_kind = ModelResourceKind::BaseModel}};
                break;
            case 3:
                asset = {AnimationRecord{.location = named(pooled[i]), .frame_rate = 30, .frame_count = count}};
                break;
            case 4: asset = {MaterialRecord{.location = named(pooled[i])}}; break;
            default: asset = {RawFileRecord{.location = named(pooled[i]), .type_name = "rs_emb_sfile"}}; break;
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
BENCHMARK(BM_SearchThreeTermsAndARange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Every name is searched and none holds the term: as costly as a search gets.
void BM_SearchMatchingNothing(benchmark::State& state) {
    const Catalogue& catalogue = shared_catalogue();
    quarn::SearchQuery query;
    query.names[0] = {quarn::NameTerm::Kind::Include, "no such name"};
    for (auto _ : state) {
        search_catalogue(catalogue, query);
    }
    if (!catalogue.search_result->read()->value().empty()) state.SkipWithError("a name matched");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(LISTED));
}
BENCHMARK(BM_SearchMatchingNothing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
