#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <string>

#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/export_game.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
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

// Exports every listed row into the folder, every kind listed.
void export_every_row(Catalogue& catalogue, const fs::path& output_directory) {
    quarn::Settings settings;
    settings.load_settings = EVERYTHING;
    settings.output_directory = output_directory;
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

TEST(ExportAll, AnOutputFolderThatCannotBeMadeIsNamedOnStandardError) {
    GameFolder game_folder;
    const auto game = write_export_game(game_folder);
    auto catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, EVERYTHING, {game.archive}), std::nullopt);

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
    std::size_t errors = 0;
    for (const auto& [name, status] : statuses(catalogue)) errors += status == "Error";
    EXPECT_GT(errors, 0u);
    EXPECT_EQ(lines, errors);
}

TEST(ExportAll, AModelsTextureThatCannotBeWrittenIsNamedOnStandardErrorAndTheModelStillExported) {
    GameFolder game_folder;
    const auto game = write_export_game(game_folder);
    auto catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, EVERYTHING, {game.archive}), std::nullopt);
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
            << path << "\n" << printed;
    }
    for (const auto& [name, status] : statuses(catalogue)) {
        if (name.starts_with("Model ")) {
            EXPECT_EQ(status, "Exported") << name;
        }
    }
}

}  // namespace
}  // namespace ombrel
