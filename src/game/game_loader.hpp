// Loading a game: from the files the user picked, find the game folder, read the index of every
// archive, let each entry's kind probe fill its row, merge the rows into the asset table, mount
// the stream database files and build the sorted visible list. A load replaces the catalogue of
// the previous one.
//
// Only an archive that cannot be read as a whole, or a stream database that cannot be mounted,
// fails a load; an entry whose probe fails enters the list as "Not Supported".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/archive/resource_file.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

// The game's own archives, added to every load when they exist in the game folder.
inline constexpr std::array<std::string_view, 5> BASE_ARCHIVES = {
    "gameresources_pc.resources",          "gameresources_patch1_pc.resources",   "gamerenderprogs_pc.resources",
    "gamerenderprogs_patch1_pc.resources", "gamerenderprogs_patch2_pc.resources",
};

inline constexpr std::string_view LOAD_ARCHIVE_FAILED = "Failed to load resource file!";
inline constexpr std::string_view MOUNT_STREAM_DB_FAILED = "Failed to mount streamdb cache!";

// The first ancestor of `picked` (its parent first) that holds "gameresources_pc.resources" (a
// file or anything else of that name); else the picked file's own folder, so the stream database
// beside a lone archive is still found. A path without a parent is its own game folder.
std::filesystem::path find_game_folder(const std::filesystem::path& picked);

// The picked paths plus every base archive of `game_folder` that exists and is not picked
// already, sorted component by component, each component by its bytes.
std::vector<std::filesystem::path> archive_list(std::vector<std::filesystem::path> picked,
                                                const std::filesystem::path& game_folder);

// One record an entry becomes, as far as its type word and name decide it; reading the entry
// (for the kinds with a probe) completes it.
struct PlannedRecord {
    AssetKind kind = AssetKind::RawFile;
    ModelResourceKind model_kind = ModelResourceKind::Model;  // Model
    bool is_hair_material = false;                            // Material
    bool is_motion = false;                                   // AnimationSet
    bool is_compfile = false;                                 // RawFile

    friend bool operator==(const PlannedRecord&, const PlannedRecord&) = default;
};

// Zero, one or two records (a "compfile" can be both World Entities and a raw file).
class EntryPlan {
public:
    void add(const PlannedRecord& record) { records_[count_++] = record; }
    std::span<const PlannedRecord> records() const { return {records_.data(), count_}; }

private:
    std::array<PlannedRecord, 2> records_{};
    std::size_t count_ = 0;
};

// What an entry with data becomes, by its resource type word and name under `load_settings`
// (load_bits.hpp): LOAD_RAW_FILES adds unknown types as raw files, RAW_FILES_ONLY makes every entry one.
EntryPlan catalogue_entry(std::string_view type, std::string_view name, std::uint32_t load_settings);

// Adds the records of one archive's entries to `table`, in table order, as merge_batch does with
// `replaces`; entries without data are skipped. Kinds with a probe read their entry; a probe that
// fails gives a record of the planned kind and flags with status Not Supported and empty counts.
// The probes run on the shared worker pool; the result is the same as reading entry after entry.
// False when the table cannot take that many records.
bool catalogue_archive(const ResourceFile& archive, std::uint32_t load_settings, AssetTable& table);

// Whether `incoming` takes the place of `existing`, which has the same id: only a record of the
// same kind does, with a greater variation, or an equal variation and a greater generation.
bool replaces(const Asset& incoming, const Asset& existing);

// Why a load failed: LOAD_ARCHIVE_FAILED or MOUNT_STREAM_DB_FAILED, and its cause, the file or
// folder with the reader's error.
struct LoadFailure {
    std::string message;
    std::string cause;

    friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};

// The whole load over the catalogue's stores: none on success, else LOAD_ARCHIVE_FAILED or
// MOUNT_STREAM_DB_FAILED with its cause. The search, visible list and table are emptied first; the table is built
// apart and takes the catalogue's place whole, before the list is built. After a failed
// archive the table keeps the archives merged before it and the list stays empty; after a failed
// mount the table is complete and the list stays empty. No paths: MOUNT_STREAM_DB_FAILED, with the
// stores emptied and the stream database index untouched.
std::optional<LoadFailure> load_files(const Catalogue& catalogue, std::uint32_t load_settings,
                                      std::vector<std::filesystem::path> paths);

}  // namespace ombrel
