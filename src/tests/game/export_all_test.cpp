#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/claiming_game.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/peak_memory.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Every kind listed, raw files too.
constexpr std::uint32_t EVERYTHING = 0x3F;

std::set<std::string> files_below(const fs::path& root) {
    std::set<std::string> files;
    if (!fs::exists(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).generic_string());
    }
    return files;
}

// The folders below `root` with nothing in them.
std::set<std::string> empty_folders_below(const fs::path& root) {
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory() && fs::is_empty(entry.path())) {
            folders.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return folders;
}

// Exports every listed row into the folder, every kind listed.
void export_every_row(Catalogue& catalogue, const fs::path& output_directory,
                      quarn::ImageFileType image_type = quarn::ImageFileType::Png) {
    quarn::Settings settings;
    settings.load_settings = EVERYTHING;
    settings.output_directory = output_directory;
    settings.image_file_type = image_type;
    std::vector<std::uint64_t> rows(catalogue.visible_list->read()->size());
    std::iota(rows.begin(), rows.end(), std::uint64_t{0});
    export_rows(catalogue, settings, {}, rows);
}

std::map<std::string, std::string> statuses(const Catalogue& catalogue) {
    const auto view = read_catalogue(catalogue);
    std::map<std::string, std::string> result;
    for (const auto id : view.visible_list->ids()) {
        const auto& asset = view.asset_table->at(id);
        result[std::string(asset.kind_label()) + " " + asset.display_name()] = asset_status_label(asset.status());
    }
    return result;
}

// The export game written and loaded, every kind listed.
class ExportAllOfTheExportGame : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(load_files(catalogue, EVERYTHING, {game.archive}), std::nullopt); }

    GameFolder game_folder;
    const ExportGame game = write_export_game(game_folder);
    Catalogue catalogue = Catalogue::create();
};

TEST(ExportAll, FixtureGameWritesItsTreeAndEveryStatus) {
    ScopedOodleDecoder decoder(stand_in_decoder());
    GameFolder game_folder;
    const auto game = write_fixture_game(game_folder);
    auto catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, EVERYTHING, {game.dlc_archive}), std::nullopt);

    GameFolder output;
    export_every_row(catalogue, output.path());

    // Raw entries, worlds and world entities land byte for byte or as scenes; a "compfile" that is
    // no container fails on its own. The fixture's models, images and animations hold only what the
    // catalogue probes read, so they may end as "Error" (the export game's tests write real ones);
    // skipped entries keep their status and no asset is left "Exporting...".
    const std::set<std::string> expected_files = {
        "raw_files/decls/fx",          "raw_files/fx/anim#spark",    "raw_files/geist/identity",
        "raw_files/lipsyncanim#hello", "raw_files/maps/e1.entities", "world_entities/maps/e1.kelp",
        "worlds/e1_world.kelp",
    };
    std::set<std::string> fixed_files;
    for (const auto& file : files_below(output.path())) {
        if (file.starts_with("raw_files/") || file.starts_with("world")) fixed_files.insert(file);
    }
    EXPECT_EQ(fixed_files, expected_files);

    const std::map<std::string, std::string> fixed_statuses = {
        {"Animation Set geist/idle", "Not Supported"}, {"Image textures/broken", "Not Supported"},
        {"Model models/locked", "Not Supported"},      {"Raw File decls/fx", "Exported"},
        {"Raw File maps/e1.entities", "Exported"},     {"Raw File maps/e1.txt", "Error"},
        {"World Entities maps/e1", "Exported"},        {"World e1_world", "Exported"},
    };
    for (const auto& [name, status] : statuses(catalogue)) {
        if (const auto fixed = fixed_statuses.find(name); fixed != fixed_statuses.end()) {
            EXPECT_EQ(status, fixed->second) << name;
        } else {
            EXPECT_TRUE(status == "Exported" || status == "Error" || status == "Not Supported")
                << name << " " << status;
        }
    }
}

// What an export of every row of `catalogue` printed on standard error, and how far it raised the
// process's peak memory.
struct CapturedExport {
    std::string printed;
    std::uint64_t grown = 0;
};

CapturedExport export_capturing(Catalogue& catalogue, const fs::path& output) {
    reset_peak_memory();
    const std::uint64_t before = peak_memory();
    ::testing::internal::CaptureStderr();
    export_every_row(catalogue, output);
    std::string printed = ::testing::internal::GetCapturedStderr();
    return {std::move(printed), peak_memory() - before};
}

// The game an attacker writes, four entries of each probed kind claiming a gigabyte each, exported
// with the real decoder: each entry's size is counted against its kind's bound before it decodes,
// so every one ends "Error" at once, its cause on standard error naming the bound.
TEST(ExportAll, EntriesClaimingAGigabyteAreRefusedNamingTheirBound) {
    GameFolder game_folder;
    const auto archive = write_claiming_game(game_folder, 4);
    auto catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, EVERYTHING, {archive}), std::nullopt);
    GameFolder output;
    const auto [printed, grown] = export_capturing(catalogue, output.path());
    EXPECT_LT(grown, std::uint64_t{256} << 20) << "the export took " << (grown >> 20) << " MiB";

    const std::string geist_refusal = "a geist load that would take more than 400 MiB of memory at once";
    const std::map<std::string_view, std::string> refusals = {
        {"image", "an image entry that decodes to more than 256 MiB"},
        {"model", "a model entry that decodes to more than 256 MiB"},
        {"anim", "an animation that decodes to more than 256 MiB with its key file and chunks"},
        {"geistanim", geist_refusal},
        {"geistmotion", geist_refusal},
    };
    ASSERT_EQ(refusals.size(), CLAIMING_TYPES.size());
    for (const auto& [type, refusal] : refusals) {
        for (int n = 0; n < 4; ++n) {
            const std::string line =
                "claims/" + std::string(type) + std::to_string(n) + " was not exported: " + refusal;
            EXPECT_NE(printed.find(line + "\n"), std::string::npos) << line;
        }
    }
    for (const auto& [name, status] : statuses(catalogue)) EXPECT_EQ(status, "Error") << name;
    EXPECT_TRUE(files_below(output.path()).empty());
}

// An animation of a few hundred bytes whose 64 chunk records all name the one 6,144-byte stream of
// its key file, each claiming its 256 MiB: the export counts them together before decoding any, and
// ends "Error" at once, naming the bound.
TEST(ExportAll, AnAnimationWhoseChunksClaimTooMuchTogetherIsRefusedNamingItsBound) {
    GameFolder game_folder;
    const auto archive = write_chunk_claiming_game(game_folder, 64);
    auto catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, EVERYTHING, {archive}), std::nullopt);
    GameFolder output;
    const auto [printed, grown] = export_capturing(catalogue, output.path());
    EXPECT_LT(grown, std::uint64_t{64} << 20) << "the export took " << (grown >> 20) << " MiB";

    const std::string line =
        "claims/chunked was not exported: an animation that decodes to more than 256 MiB with its key file and "
        "chunks\n";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(statuses(catalogue).at("Animation claims/chunked"), "Error");
    EXPECT_TRUE(files_below(output.path() / "animations").empty());
}

TEST_F(ExportAllOfTheExportGame, AnOutputFolderThatCannotBeMadeIsNamedOnStandardError) {
    // A file where the output folder should be.
    GameFolder output;
    const auto blocker = output.write("not_a_folder", std::vector<std::uint8_t>{1});
    ::testing::internal::CaptureStderr();
    export_every_row(catalogue, blocker);
    const std::string printed = ::testing::internal::GetCapturedStderr();

    // Each asset that failed says which folder it could not make, below the output folder.
    const std::string named = ": cannot create folder " + (blocker / "").string();
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = printed.substr(start, end - start);
        EXPECT_NE(line.find(" was not exported" + named), std::string::npos) << line;
        ++lines;
    }
    // Every asset that ended "Error" has its line; a model's textures have theirs too.
    std::size_t errors = 0;
    for (const auto& [name, status] : statuses(catalogue)) errors += status == "Error";
    EXPECT_GT(errors, 0u);
    EXPECT_GE(lines, errors);
}

TEST_F(ExportAllOfTheExportGame, AModelsTextureThatCannotBeWrittenIsNamedOnStandardErrorAndTheModelStillExported) {
    GameFolder output;
    export_every_row(catalogue, output.path());

    // A folder where each texture image of a model was written: the next export cannot put it there.
    std::vector<fs::path> blocked;
    for (const auto& file : files_below(output.path() / "models")) {
        if (file.find("/_images/") == std::string::npos) continue;
        const fs::path path = output.path() / "models" / file;
        fs::remove(path);
        fs::create_directory(path);
        blocked.push_back(path);
    }
    ASSERT_FALSE(blocked.empty());
    ::testing::internal::CaptureStderr();
    export_every_row(catalogue, output.path());
    const std::string printed = ::testing::internal::GetCapturedStderr();

    for (const auto& path : blocked) {
        EXPECT_NE(printed.find(" was not exported: cannot write " + path.string() + ": Is a directory"),
                  std::string::npos)
            << path << "\n"
            << printed;
    }
    for (const auto& [name, status] : statuses(catalogue)) {
        if (name.starts_with("Model ")) {
            EXPECT_EQ(status, "Exported") << name;
        }
    }
}

TEST_F(ExportAllOfTheExportGame, AFailedAssetLeavesNoEmptyFolderItMade) {
    // No image can be written as PVR: images and materials fail, models are written without
    // their textures. An empty folder of the user's stays.
    GameFolder output;
    fs::create_directories(output.path() / "user" / "empty");
    ::testing::internal::CaptureStderr();
    export_every_row(catalogue, output.path(), quarn::ImageFileType::Pvr);
    (void)::testing::internal::GetCapturedStderr();
    for (const auto& [name, status] : statuses(catalogue)) {
        const bool images = name.starts_with("Image ") || name.starts_with("Material ");
        EXPECT_EQ(status, images ? "Error" : "Exported") << name;
    }
    EXPECT_EQ(empty_folders_below(output.path()), std::set<std::string>{"user/empty"});
    EXPECT_FALSE(fs::exists(output.path() / "images"));
    EXPECT_FALSE(fs::exists(output.path() / "materials"));
    EXPECT_TRUE(fs::exists(output.path() / "models/models/hero.kelp"));

    // Nothing written at all: the output folder the export made goes too.
    const fs::path made = output.path() / "made";
    auto only_images = Catalogue::create();
    ASSERT_EQ(load_files(only_images, quarn::LOAD_IMAGES | quarn::LOAD_MATERIALS, {game.archive}), std::nullopt);
    ::testing::internal::CaptureStderr();
    export_every_row(only_images, made, quarn::ImageFileType::Pvr);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(made));
}

TEST(ExportAll, TwoExportsIntoOneFolderAtOnceEndAsOneDoes) {
    // The fixture game holds entries that fail beside ones that are written, in one folder
    // ("raw_files/maps"): one export removing the empty folders it made must never fail the other.
    ScopedOodleDecoder decoder(stand_in_decoder());
    GameFolder game_folder;
    const auto game = write_fixture_game(game_folder);
    std::vector<Catalogue> catalogues;
    for (int c = 0; c < 2; ++c) {
        catalogues.push_back(Catalogue::create());
        ASSERT_EQ(load_files(catalogues.back(), EVERYTHING, {game.dlc_archive}), std::nullopt);
    }
    GameFolder alone;
    ::testing::internal::CaptureStderr();
    export_every_row(catalogues[0], alone.path());
    const auto expected_statuses = statuses(catalogues[0]);
    const auto expected_files = files_below(alone.path());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        GameFolder output;
        std::vector<std::jthread> exports;
        for (auto& catalogue : catalogues) exports.emplace_back([&] { export_every_row(catalogue, output.path()); });
        exports.clear();
        for (const auto& catalogue : catalogues) EXPECT_EQ(statuses(catalogue), expected_statuses);
        EXPECT_EQ(files_below(output.path()), expected_files);
    }
    (void)::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace ombrel
