#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "quarn-app/core/load_bits.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/peak_memory.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/streamdb_builder.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using Row = std::tuple<std::string, std::string, std::string>;  // kind label, name, status

constexpr std::uint32_t DEFAULT = 0x1F;

std::vector<Row> listed_rows(const Catalogue& catalogue) {
    const auto view = read_catalogue(catalogue);
    std::vector<Row> rows;
    for (const auto id : view.visible_list->ids()) {
        const auto& asset = view.asset_table->at(id);
        rows.emplace_back(asset.kind_label(), asset.display_name(), asset_status_label(asset.status()));
    }
    return rows;
}

std::size_t table_size(const Catalogue& catalogue) { return catalogue.asset_table->read()->size(); }

class LoadFiles : public ::testing::Test {
protected:
    ScopedOodleDecoder decoder_{stand_in_decoder()};
    GameFolder folder_;
    FixtureGame game_ = write_fixture_game(folder_);
    Catalogue catalogue_ = Catalogue::create();
};

TEST_F(LoadFiles, LoadsTheGameOfAPickedArchiveBelowIt) {
    *catalogue_.search_result->write() = std::vector<std::uint64_t>{0};
    ASSERT_EQ(load_files(catalogue_, DEFAULT, {game_.dlc_archive}), std::nullopt);

    const std::vector<Row> expected = {
        {"Animation", "anims/run", "Loaded"},
        {"Animation", "geist/walk", "Loaded"},
        {"Animation Set", "geist/idle", "Not Supported"},
        {"Image", "textures/broken", "Not Supported"},
        {"Image", "textures/rock", "Loaded"},
        {"Material", "hairs/hair/beard", "Loaded"},
        {"Material", "materials/stone", "Loaded"},
        {"Model", "hairs/hair/beard", "Loaded"},
        {"Model", "models/crate", "Loaded"},
        {"Model", "models/hero", "Loaded"},
        {"Model", "models/locked", "Not Supported"},
        {"Model", "models/vase", "Loaded"},
        {"World", "e1_world", "Loaded"},
        {"World Entities", "maps/e1", "Loaded"},
    };
    EXPECT_EQ(listed_rows(catalogue_), expected);
    EXPECT_EQ(*catalogue_.search_result->read(), std::nullopt);

    const auto table = catalogue_.asset_table->read();
    // The skeleton is catalogued, not listed; lipsync and identity files wait as raw files.
    EXPECT_EQ(table->size(), expected.size() + 3);
    // The patch archive sorts first and its newer rock stays.
    const auto rock =
        std::ranges::find_if(*table, [](const auto& item) { return item.second.location().name == "textures/rock"; });
    ASSERT_NE(rock, table->end());
    EXPECT_EQ(rock->second.get<ImageRecord>()->width, 128u);
    EXPECT_EQ(rock->second.location().generation, 2u);
    for (const auto key : FixtureGame::STREAM_KEYS) EXPECT_TRUE(catalogue_.stream_db.contains(key)) << key;
}

TEST_F(LoadFiles, SettingsDecideTheRawFiles) {
    ASSERT_EQ(load_files(catalogue_, DEFAULT | quarn::LOAD_RAW_FILES, {game_.dlc_archive}), std::nullopt);
    auto rows = listed_rows(catalogue_);
    std::erase_if(rows, [](const Row& row) { return std::get<0>(row) != "Raw File"; });
    const std::vector<Row> expected = {
        {"Raw File", "decls/fx", "Loaded"},         {"Raw File", "fx/anim#spark", "Loaded"},
        {"Raw File", "geist/identity", "Loaded"},   {"Raw File", "lipsyncanim#hello", "Loaded"},
        {"Raw File", "maps/e1.entities", "Loaded"}, {"Raw File", "maps/e1.txt", "Loaded"},
    };
    EXPECT_EQ(rows, expected);

    // Everything a raw file: one row per entry with data, the two rocks sharing one id; the picked
    // main archive is read once.
    ASSERT_EQ(load_files(catalogue_, quarn::RAW_FILES_ONLY, {game_.main_archive, game_.dlc_archive}), std::nullopt);
    rows = listed_rows(catalogue_);
    EXPECT_EQ(rows.size(), 8u + 6u + 7u - 1u);
    EXPECT_TRUE(std::ranges::all_of(rows, [](const Row& row) { return std::get<0>(row) == "Raw File"; }));
}

TEST_F(LoadFiles, ErrorsLeaveTheStatesTheyPromise) {
    // A first load fills every store; each failing load below starts from it.
    GameFolder other;
    const auto other_archive =
        other.write("gameresources_pc.resources", ArchiveBuilder().add_stored("model", "other/m", model_payload(1)));
    other.write("o.streamdb", StreamDbBuilder().add(0x9999, {1}));
    GameFolder broken_mount;
    const auto lone_archive =
        broken_mount.write("x.resources", ArchiveBuilder().add_stored("model", "m", model_payload(1)));
    const auto cut_streamdb = broken_mount.write("c.streamdb", std::vector<std::uint8_t>(10, 0));  // short header
    GameFolder dangling_mount;
    const auto linked_archive =
        dangling_mount.write("x.resources", ArchiveBuilder().add_stored("model", "m", model_payload(1)));
    const auto dangling_streamdb = dangling_mount.path() / "gone.streamdb";
    std::filesystem::create_symlink(dangling_mount.path() / "nothing", dangling_streamdb);
    const auto broken_archive = folder_.write("zz_broken.resources", std::vector<std::uint8_t>(40, 0xFF));
    // A base archive of the game folder that cannot be read: the user never picked it.
    GameFolder unreadable;
    const auto picked_archive =
        unreadable.write("dlc/x.resources", ArchiveBuilder().add_stored("model", "m", model_payload(1)));
    unreadable.write("gameresources_pc.resources", ArchiveBuilder().add_stored("model", "n", model_payload(1)));
    const auto folder_archive = unreadable.make_folder("gameresources_patch1_pc.resources");
    GameFolder empty;

    const struct {
        const char* what;
        std::vector<std::filesystem::path> paths;
        std::string_view message;
        std::string cause_start;  // the file that failed, then the reader's error
        std::size_t table_size;
        bool previous_keys;  // the stream database index still holds the first load's keys
    } cases[] = {
        {"no paths", {}, MOUNT_STREAM_DB_FAILED, "no game files", 0, true},
        {"missing picked file",
         {empty.path() / "missing.resources"},
         LOAD_ARCHIVE_FAILED,
         (empty.path() / "missing.resources").string() + ": ",
         0,
         true},
        // The fourth archive in order fails: the three before it stay merged.
        {"broken last archive",
         {game_.dlc_archive, broken_archive},
         LOAD_ARCHIVE_FAILED,
         broken_archive.string() + ": ",
         17,
         true},
        {"unreadable base archive", {picked_archive}, LOAD_ARCHIVE_FAILED, folder_archive.string() + ": ", 1, true},
        // Without the base archive beside it, a lone archive's own folder is the game folder, so the
        // stream database there is mounted, and this one is broken.
        {"cut-short stream database", {lone_archive}, MOUNT_STREAM_DB_FAILED, cut_streamdb.string() + ": ", 1, false},
        {"stream database linked to nothing",
         {linked_archive},
         MOUNT_STREAM_DB_FAILED,
         dangling_streamdb.string() + ": ",
         1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(load_files(catalogue_, DEFAULT, {other_archive}), std::nullopt);
        ASSERT_EQ(catalogue_.visible_list->read()->size(), 1u);
        *catalogue_.search_result->write() = std::vector<std::uint64_t>{0};

        const auto failure = load_files(catalogue_, DEFAULT, c.paths);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message, c.message);
        EXPECT_TRUE(failure->cause.starts_with(c.cause_start)) << failure->cause;
        EXPECT_GE(failure->cause.size(), c.cause_start.size() + 8) << failure->cause;  // the reader's words follow
        EXPECT_EQ(*catalogue_.search_result->read(), std::nullopt);
        EXPECT_TRUE(catalogue_.visible_list->read()->empty());
        EXPECT_EQ(table_size(catalogue_), c.table_size);
        EXPECT_EQ(catalogue_.stream_db.contains(0x9999), c.previous_keys);
    }
}

// A generous bound on what loading the claiming games below may take, far below a single claim.
constexpr std::uint64_t CLAIMING_LOAD_MOST_GROWN = std::uint64_t{256} << 20;

// Loads `archive` with the real decoder and gives how much the peak memory grew.
std::uint64_t load_growth(Catalogue& catalogue, const std::filesystem::path& archive) {
    reset_peak_memory();
    const std::uint64_t before = peak_memory();
    EXPECT_EQ(load_files(catalogue, DEFAULT, {archive}), std::nullopt);
    return peak_memory() - before;
}

// The game an attacker writes: four entries of each probed kind, each of 287 KB claiming a
// gigabyte. A probe decodes only the blocks that hold what it reads, so the load costs what the
// entries store, and every row lists as its first block says.
TEST(LoadClaimingGame, EntriesCostWhatTheyStoreNotWhatTheyClaim) {
    GameFolder folder;
    const auto archive = write_claiming_game(folder, 4);
    auto catalogue = Catalogue::create();
    const std::uint64_t grown = load_growth(catalogue, archive);
    EXPECT_LT(grown, CLAIMING_LOAD_MOST_GROWN) << "the load took " << (grown >> 20) << " MiB";
    const auto rows = listed_rows(catalogue);
    EXPECT_EQ(rows.size(), 4 * CLAIMING_TYPES.size());
    for (const auto& [kind, name, status] : rows) EXPECT_EQ(status, "Loaded") << kind << " " << name;
}

// A probe that reads past the blocks it was given reads on in four times as many, up to 16 MiB:
// what it finds is what the whole data holds. One that would read further lists Not Supported.
// Neither costs the gigabyte each entry claims.
TEST(LoadClaimingGame, AProbeReadsOnPastItsFirstBlocksUpTo16MiB) {
    constexpr std::uint32_t KNOWN_WORD = 0x026DB75F;
    const auto geistanim_behind_words = [&](std::uint32_t word_count) {
        return geistanim_payload({.packed = false, .word_a = KNOWN_WORD, .word_count = word_count});
    };
    const struct {
        const char* name;
        const char* type;
        std::vector<std::uint8_t> resource;
        std::uint16_t frame_count;  // 0: the probe gave up, Not Supported
    } cases[] = {
        {"a", "anim", anim_payload(std::string(std::size_t{300} << 10, 's'), 30, 30), 30},
        {"b", "geistanim", geistanim_behind_words(std::uint32_t{3} << 18), 30},  // 3 MiB of words
        {"c", "geistanim", geistanim_behind_words(std::uint32_t{5} << 20), 0},   // 20 MiB of words
    };
    ArchiveBuilder builder;
    for (const auto& c : cases) {
        builder.add_compressed(c.type, c.name, claiming_stream(c.resource, CLAIMED_RAW_SIZE), CLAIMED_RAW_SIZE);
    }
    GameFolder folder;
    const auto archive = folder.write(GameFolder::BASE_ARCHIVES.front(), builder);
    auto catalogue = Catalogue::create();
    const std::uint64_t grown = load_growth(catalogue, archive);
    EXPECT_LT(grown, CLAIMING_LOAD_MOST_GROWN) << "the load took " << (grown >> 20) << " MiB";

    const auto table = catalogue.asset_table->read();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found =
            std::ranges::find_if(*table, [&](const auto& item) { return item.second.location().name == c.name; });
        ASSERT_NE(found, table->end());
        const Asset& asset = found->second;
        EXPECT_EQ(asset.status(), c.frame_count != 0 ? AssetStatus::Loaded : AssetStatus::NotSupported);
        const auto* animation = asset.get<AnimationRecord>();
        const auto* set = asset.get<AnimationSetRecord>();
        EXPECT_EQ(animation ? animation->frame_count : set->frame_count, c.frame_count);
    }
}

}  // namespace
}  // namespace ombrel
