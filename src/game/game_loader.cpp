#include "src/game/game_loader.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "quarn-app/core/load_bits.hpp"
#include "quarn-threads/worker_pool.hpp"
#include "src/catalogue/visible_list.hpp"
#include "src/game/error_text.hpp"
#include "src/game/probe_runs.hpp"
#include "src/geist/geist_probe.hpp"
#include "src/readers/animation_probe.hpp"
#include "src/readers/image_probe.hpp"
#include "src/readers/models/model_asset.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Types whose entries always become one record of a fixed kind (unless everything is a raw file).
struct TypedRecord {
    std::string_view type;
    PlannedRecord record;
};
constexpr TypedRecord TYPED_RECORDS[] = {
    {"image", {.kind = AssetKind::Image}},
    {"model", {.kind = AssetKind::Model}},
    {"basemodel", {.kind = AssetKind::Model, .model_kind = ModelResourceKind::BaseModel}},
    {"deformmodel", {.kind = AssetKind::Model, .model_kind = ModelResourceKind::DeformModel}},
    {"hair", {.kind = AssetKind::Model, .model_kind = ModelResourceKind::Hair}},
    {"mdbreakable", {.kind = AssetKind::Model, .model_kind = ModelResourceKind::Breakable}},
    {"skeleton", {.kind = AssetKind::Skeleton}},
    {"material2", {.kind = AssetKind::Material}},
    {"hairmaterial", {.kind = AssetKind::Material, .is_hair_material = true}},
    {"anim", {.kind = AssetKind::Animation}},
    {"geistanim", {.kind = AssetKind::AnimationSet}},
    {"geistmotion", {.kind = AssetKind::AnimationSet, .is_motion = true}},
    {"staticinstances", {.kind = AssetKind::World}},
    {"geistidentity", {.kind = AssetKind::RawFile}},
};

// Embedded files the animation readers need are catalogued even when raw files are not asked for.
constexpr std::string_view ANIMATION_EMBED_PREFIXES[] = {"anim#", "geistanim#", "lipsyncanim#"};

constexpr std::string_view ENTITIES_SUFFIX = ".entities";

// The parent as the ancestor walk sees it: "a" has the empty path as parent; "" and a bare root
// have none (fs::path gives a root itself as its parent, which would never end the walk).
std::optional<fs::path> parent_of(const fs::path& path) {
    if (path.relative_path().empty()) {
        return std::nullopt;
    }
    return path.parent_path();
}

bool path_exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

// Kinds whose record a probe completes from the entry's data.
bool has_probe(AssetKind kind) {
    return kind == AssetKind::Image || kind == AssetKind::Model || kind == AssetKind::Animation ||
           kind == AssetKind::AnimationSet;
}

// A probe reads an entry's first bytes, so it is given only the blocks that cover them: first those
// of PROBE_FIRST_BYTES, and when it runs out four times as many, up to PROBE_MOST_BYTES. A small
// entry decodes whole at once; one that claims a gigabyte behind a small resource costs one block.
constexpr std::uint64_t PROBE_FIRST_BYTES = std::uint64_t{256} << 10;
constexpr std::uint64_t PROBE_MOST_BYTES = std::uint64_t{16} << 20;

// A probe that ran out of a prefix may read on in a longer one.
bool ran_out(const ReadError& error) {
    const auto* io = error.get_if<ReadError::Io>();
    return io != nullptr && io->error.kind == quarn::IoErrorKind::UnexpectedEof;
}

// A record of a probed kind: the probe's, or when the data or the probe fails the kind's fields in
// `not_supported` with the location (a fresh one when the probe released it). A probe that runs
// out of a prefix of compressed data reads again in a longer one.
template <class R, class Probe>
Asset probed(ResourceLocation location, ProbeData& data, const Probe& probe, R not_supported,
             const ResourceFile& archive, const ResourceEntry& entry) {
    for (std::uint64_t wanted = PROBE_FIRST_BYTES;; wanted *= 4) {
        auto prefix = data.prefix(location, wanted);
        if (!prefix) break;
        const bool whole = location.compression == CompressionKind::Stored || prefix->length() >= location.raw_size;
        auto result = probe(std::move(location), std::move(*prefix));
        if (result) return Asset{std::move(*result)};
        location = archive.location(entry);
        if (whole || !ran_out(result.error()) || wanted >= PROBE_MOST_BYTES) break;
    }
    not_supported.location = std::move(location);
    not_supported.status = AssetStatus::NotSupported;
    return Asset{std::move(not_supported)};
}

Asset make_probed_record(const PlannedRecord& planned, const ResourceFile& archive, const ResourceEntry& entry,
                         const SliceBytes& slice) {
    auto location = archive.location(entry);
    ProbeData data(location, slice);
    switch (planned.kind) {
        case AssetKind::Image:
            return probed(
                std::move(location), data, [](auto l, auto d) { return probe_image(std::move(l), std::move(d)); },
                ImageRecord{}, archive, entry);
        case AssetKind::Model:
            return probed(
                std::move(location), data,
                [&](auto l, auto d) { return probe_model(std::move(l), std::move(d), planned.model_kind); },
                ModelRecord{.resource_kind = planned.model_kind}, archive, entry);
        case AssetKind::Animation:
            return probed(
                std::move(location), data, [](auto l, auto d) { return animation_probe(std::move(l), std::move(d)); },
                AnimationRecord{}, archive, entry);
        default: break;  // an animation set: has_probe holds for no other kind
    }
    return probed(
        std::move(location), data,
        [&](auto l, auto d) { return probe_geist_asset(std::move(l), std::move(d), planned.is_motion); },
        AnimationSetRecord{.is_motion = planned.is_motion}, archive, entry);
}

Asset make_record(const PlannedRecord& planned, const ResourceFile& archive, const ResourceEntry& entry,
                  const SliceBytes& slice) {
    switch (planned.kind) {
        case AssetKind::Image:
        case AssetKind::Model:
        case AssetKind::Animation:
        case AssetKind::AnimationSet: return make_probed_record(planned, archive, entry, slice);
        case AssetKind::Skeleton: return Asset{SkeletonRecord{.location = archive.location(entry)}};
        case AssetKind::Material:
            return Asset{
                MaterialRecord{.location = archive.location(entry), .is_hair_material = planned.is_hair_material}};
        case AssetKind::World: return Asset{WorldRecord{.location = archive.location(entry)}};
        case AssetKind::WorldEntities: return Asset{WorldEntitiesRecord{.location = archive.location(entry)}};
        case AssetKind::RawFile: break;
    }
    return Asset{RawFileRecord{.location = archive.location(entry),
                               .type_name = archive.type_word(entry),
                               .is_compfile = planned.is_compfile}};
}

}  // namespace

fs::path find_game_folder(const fs::path& picked) {
    const auto own_folder = parent_of(picked);
    if (!own_folder) {
        return picked;
    }
    for (auto folder = own_folder; folder; folder = parent_of(*folder)) {
        if (path_exists(*folder / BASE_ARCHIVES[0])) {
            return *folder;
        }
    }
    return *own_folder;
}

std::vector<fs::path> archive_list(std::vector<fs::path> picked, const fs::path& game_folder) {
    for (const auto name : BASE_ARCHIVES) {
        auto path = game_folder / name;
        if (path_exists(path) && std::find(picked.begin(), picked.end(), path) == picked.end()) {
            picked.push_back(std::move(path));
        }
    }
    // fs::path orders component by component, each by its bytes.
    std::stable_sort(picked.begin(), picked.end());
    return picked;
}

EntryPlan catalogue_entry(std::string_view type, std::string_view name, std::uint32_t load_settings) {
    EntryPlan plan;
    if (load_settings & quarn::RAW_FILES_ONLY) {
        plan.add({.kind = AssetKind::RawFile});
        return plan;
    }
    for (const auto& typed : TYPED_RECORDS) {
        if (type == typed.type) {
            plan.add(typed.record);
            return plan;
        }
    }
    const bool load_raw_files = load_settings & quarn::LOAD_RAW_FILES;
    if (type == "compfile") {
        if (name.ends_with(ENTITIES_SUFFIX)) {
            plan.add({.kind = AssetKind::WorldEntities});
        }
        if (load_raw_files) {
            plan.add({.kind = AssetKind::RawFile, .is_compfile = true});
        }
        return plan;
    }
    const bool animation_embed = type == "rs_emb_sfile" &&
                                 std::ranges::any_of(ANIMATION_EMBED_PREFIXES,
                                                     [&](std::string_view prefix) { return name.starts_with(prefix); });
    if (load_raw_files || animation_embed) {
        plan.add({.kind = AssetKind::RawFile});
    }
    return plan;
}

bool catalogue_archive(const ResourceFile& archive, std::uint32_t load_settings, AssetTable& table) {
    struct Planned {
        const ResourceEntry* entry;
        PlannedRecord record;
    };
    const auto entries = archive.entries();
    std::vector<Planned> planned;
    planned.reserve(entries.size());
    for (const auto& entry : entries) {
        if (entry.stored_size == 0) {
            continue;
        }
        const auto plan = catalogue_entry(archive.type_text(entry), archive.name_text(entry), load_settings);
        for (const auto& record : plan.records()) {
            planned.push_back({&entry, record});
        }
    }
    if (planned.size() > AssetTable::MAX_RECORDS - table.size()) {
        return false;
    }

    // The index keeps the archive open while it lives.
    const auto file = archive.archive()->open.lock();
    const auto runs = probe_runs(
        planned.size(), [&](std::size_t i) { return has_probe(planned[i].record.kind) ? planned[i].entry : nullptr; },
        file->length());
    tbb::enumerable_thread_specific<std::vector<std::uint8_t>> slice_buffers;
    const auto make_all = [&](const auto& place) {
        quarn::worker_arena().execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runs.size(), 1), [&](const auto& range) {
                for (auto run = runs.begin() + range.begin(); run != runs.begin() + range.end(); ++run) {
                    const SliceBytes slice = read_slice(*file, run->slice, slice_buffers.local());
                    for (std::size_t i = run->first; i != run->end; ++i) {
                        Asset asset = make_record(planned[i].record, archive, *planned[i].entry, slice);
                        const std::uint64_t id = asset.id();
                        place(i, id, std::move(asset));
                    }
                }
            });
        });
    };
    table.merge_batch(planned.size(), make_all, replaces);
    return true;
}

bool replaces(const Asset& incoming, const Asset& existing) {
    if (incoming.kind() != existing.kind()) {
        return false;
    }
    const auto& in = incoming.location();
    const auto& ex = existing.location();
    if (in.variation != ex.variation) {
        return in.variation > ex.variation;
    }
    return in.generation > ex.generation;
}

std::optional<LoadFailure> load_files(const Catalogue& catalogue, std::uint32_t load_settings,
                                      std::vector<fs::path> paths) {
    *catalogue.search_result->write() = std::nullopt;
    catalogue.visible_list->write()->clear();
    catalogue.asset_table->write()->clear();

    if (paths.empty()) {
        return LoadFailure{std::string(MOUNT_STREAM_DB_FAILED), "no game files were picked"};
    }
    const auto game_folder = find_game_folder(paths.front());
    AssetTable table;
    for (const auto& path : archive_list(std::move(paths), game_folder)) {
        const auto archive = ResourceFile::read_index(path);
        const bool catalogued = archive && catalogue_archive(*archive, load_settings, table);
        if (!catalogued) {
            *catalogue.asset_table->write() = std::move(table);
            const auto why =
                archive ? std::string("more entries than the catalogue holds") : error_text(archive.error());
            return LoadFailure{std::string(LOAD_ARCHIVE_FAILED), path.string() + ": " + why};
        }
    }
    *catalogue.asset_table->write() = std::move(table);

    // A bare file name's own folder is the empty path, which cannot be listed: it means here.
    const fs::path mounted = game_folder.empty() ? fs::path(".") : game_folder;
    if (const auto mount = catalogue.stream_db.mount(mounted); !mount) {
        return LoadFailure{std::string(MOUNT_STREAM_DB_FAILED),
                           mount.error().path.string() + ": " + error_text(mount.error().error)};
    }

    const auto published = catalogue.asset_table->read();
    auto visible = build_visible_list(*published, load_settings);
    *catalogue.visible_list->write() = std::move(visible);
    return std::nullopt;
}

}  // namespace ombrel
