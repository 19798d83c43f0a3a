// The archive index and the stream database mount at the size of a real install: read_index of a
// 500,000-entry archive with 60-byte names from the page cache must take well under a second,
// with the texts kept compactly; mounting 10 stream database files of 200,000 keys each.
//
// mount_streamdb_keys/chosen mounts one file of 200,000 keys chosen to share one bucket of a table
// hashed by std::hash (multiples of the bucket count it reserves for them) and looks each up;
// mount_streamdb_keys/spread does the same for 200,000 keys drawn at random, as the game's keys
// are hashes. Both must cost alike.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "src/archive/resource_file.hpp"
#include "src/archive/streamdb_cache.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/chosen_keys.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

namespace {

using ombrel::fixtures::ArchiveBuilder;
using ombrel::fixtures::GameFolder;
using ombrel::fixtures::keys_sharing_a_bucket;
using ombrel::fixtures::std_bucket_count;
using ombrel::fixtures::StreamDbBuilder;

constexpr std::size_t ENTRIES = 500'000;
constexpr std::size_t STREAM_DB_FILES = 10;
constexpr std::uint64_t KEYS_PER_FILE = 200'000;

// 60 bytes, unique per entry, as game paths look.
std::string entry_name(std::size_t i) {
    std::string name = "art/characters/heroes/outfit_" + std::to_string(i) + "/textures/diffuse";
    name.resize(56, '_');
    return name + ".tga";
}

const GameFolder& game() {
    static const auto folder = [] {
        auto made = std::make_unique<GameFolder>();
        ArchiveBuilder archive;
        for (std::size_t i = 0; i < ENTRIES; ++i) {
            archive.add({.type = i % 3 == 0 ? "image" : "model", .name = entry_name(i), .raw_size = 64});
        }
        archive.write(made->path() / "gameresources_pc.resources");
        for (std::size_t f = 0; f < STREAM_DB_FILES; ++f) {
            StreamDbBuilder streamdb;
            for (std::uint64_t k = 0; k < KEYS_PER_FILE; ++k) streamdb.add(f * KEYS_PER_FILE + k, {});
            streamdb.write(made->path() / ("part" + std::to_string(f) + ".streamdb"));
        }
        return made;
    }();
    return *folder;
}

void read_index(benchmark::State& state) {
    const auto path = game().path() / "gameresources_pc.resources";
    for (auto _ : state) {
        auto index = ombrel::ResourceFile::read_index(path);
        if (!index || index->entries().size() != ENTRIES) state.SkipWithError("read_index failed");
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * ENTRIES));
}
BENCHMARK(read_index)->Unit(benchmark::kMillisecond);

// The index plus what the loading does next: one location per entry, its name a part of the pool.
void read_index_and_locations(benchmark::State& state) {
    const auto path = game().path() / "gameresources_pc.resources";
    for (auto _ : state) {
        auto index = ombrel::ResourceFile::read_index(path);
        if (!index) state.SkipWithError("read_index failed");
        std::vector<ombrel::ResourceLocation> locations;
        locations.reserve(index->entries().size());
        for (const auto& entry : index->entries()) locations.push_back(index->location(entry));
        benchmark::DoNotOptimize(locations.data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * ENTRIES));
}
BENCHMARK(read_index_and_locations)->Unit(benchmark::kMillisecond);

void mount_streamdb(benchmark::State& state) {
    ombrel::StreamDbCache cache;
    for (auto _ : state) {
        if (!cache.mount(game().path())) state.SkipWithError("mount failed");
    }
    if (!cache.contains(STREAM_DB_FILES * KEYS_PER_FILE - 1)) state.SkipWithError("keys missing");
    state.SetItemsProcessed(std::int64_t(state.iterations() * STREAM_DB_FILES * KEYS_PER_FILE));
}
BENCHMARK(mount_streamdb)->Unit(benchmark::kMillisecond);

void mount_streamdb_keys(benchmark::State& state, bool chosen) {
    std::vector<std::uint64_t> keys(KEYS_PER_FILE);
    if (chosen) {
        keys = keys_sharing_a_bucket(KEYS_PER_FILE, std_bucket_count(KEYS_PER_FILE, true));
    } else {
        std::mt19937_64 random(7);
        for (auto& key : keys) key = random();
    }
    GameFolder folder;
    StreamDbBuilder streamdb;
    for (const std::uint64_t key : keys) streamdb.add(key, {});
    streamdb.write(folder.path() / "keys.streamdb");
    ombrel::StreamDbCache cache;
    for (auto _ : state) {
        if (!cache.mount(folder.path())) state.SkipWithError("mount failed");
        const auto index = cache.snapshot();
        for (const std::uint64_t key : keys) {
            if (!index->contains(key)) state.SkipWithError("a key is missing");
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations() * KEYS_PER_FILE));
}
BENCHMARK_CAPTURE(mount_streamdb_keys, chosen, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(mount_streamdb_keys, spread, false)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
