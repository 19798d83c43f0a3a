#include "src/game/game_loader.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "quarn-threads/worker_pool.hpp"
#include "src/catalogue/visible_list.hpp"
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

// A record of a probed kind: the probe's, or when it fails the kind's fields in `not_supported`
// with a fresh location; the probe released the one it was given.
template <class R>
Asset probed(ReadResult<R> result, R not_supported, const ResourceFile& archive, const ResourceEntry& entry) {
    if (result) {
        return Asset{std::move(*result)};
    }
    not_supported.location = archive.location(entry);
    not_supported.status = AssetStatus::NotSupported;
    return Asset{std::move(not_supported)};
}

Asset make_record(const PlannedRecord& planned, const ResourceFile& archive, const ResourceEntry& entry) {
    auto location = archive.location(entry);
    switch (planned.kind) {
        case AssetKind::Image: return probed(probe_image(std::move(location)), ImageRecord{}, archive, entry);
        case AssetKind::Model: {
            return probed(probe_model(std::move(location), planned.model_kind),
                          ModelRecord{.resource_kind = planned.model_kind}, archive, entry);
        }
        case AssetKind::Animation:
            return probed(animation_probe(std::move(location)), AnimationRecord{}, archive, entry);
        case AssetKind::AnimationSet:
            return probed(probe_geist_asset(std::move(location), planned.is_motion),
                          AnimationSetRecord{.is_motion = planned.is_motion}, archive, entry);
        case AssetKind::Skeleton: return Asset{SkeletonRecord{.location = std::move(location)}};
        case AssetKind::Material:
            return Asset{MaterialRecord{.location = std::move(location), .is_hair_material = planned.is_hair_material}};
        case AssetKind::World: return Asset{WorldRecord{.location = std::move(location)}};
        case AssetKind::WorldEntities: return Asset{WorldEntitiesRecord{.location = std::move(location)}};
        case AssetKind::RawFile: break;
    }
    return Asset{RawFileRecord{
        .location = std::move(location), .type_name = archive.type_word(entry), .is_compfile = planned.is_compfile}};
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
    if (load_settings & load_bits::RAW_FILES_ONLY) {
        plan.add({.kind = AssetKind::RawFile});
        return plan;
    }
    for (const auto& typed : TYPED_RECORDS) {
        if (type == typed.type) {
            plan.add(typed.record);
            return plan;
        }
    }
    const bool load_raw_files = load_settings & load_bits::LOAD_RAW_FILES;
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

    const auto on_worker_pool = [](std::size_t count, const auto& call) {
        quarn::worker_arena().execute([&] {
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count), [&](const auto& range) {
                for (auto i = range.begin(); i != range.end(); ++i) call(i);
            });
        });
    };
    const auto make = [&](std::size_t i, Asset& slot) {
        slot = make_record(planned[i].record, archive, *planned[i].entry);
        return slot.id();
    };
    table.merge_batch(planned.size(), on_worker_pool, make, replaces);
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

std::optional<std::string> load_files(const Catalogue& catalogue, std::uint32_t load_settings,
                                      std::vector<fs::path> paths) {
    *catalogue.search_result->write() = std::nullopt;
    catalogue.visible_list->write()->clear();
    catalogue.asset_table->write()->clear();

    if (paths.empty()) {
        return std::string(MOUNT_STREAM_DB_FAILED);
    }
    const auto game_folder = find_game_folder(paths.front());
    AssetTable table;
    for (const auto& path : archive_list(std::move(paths), game_folder)) {
        const auto archive = ResourceFile::read_index(path);
        if (!archive || !catalogue_archive(*archive, load_settings, table)) {
            *catalogue.asset_table->write() = std::move(table);
            return std::string(LOAD_ARCHIVE_FAILED);
        }
    }
    *catalogue.asset_table->write() = std::move(table);

    // A bare file name's own folder is the empty path, which cannot be listed: it means here.
    if (!catalogue.stream_db.mount(game_folder.empty() ? fs::path(".") : game_folder)) {
        return std::string(MOUNT_STREAM_DB_FAILED);
    }

    const auto published = catalogue.asset_table->read();
    auto visible = build_visible_list(*published, load_settings);
    *catalogue.visible_list->write() = std::move(visible);
    return std::nullopt;
}

}  // namespace ombrel
