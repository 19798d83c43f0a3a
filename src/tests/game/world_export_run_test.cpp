// Worlds in a real export run: the models their scenes place join the run and are exported once,
// however many worlds place them, and not again when the user selected them too.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "src/export/world_export.hpp"
#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/fixture_game.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/world_resources.hpp"

namespace ombrel {
namespace {

using namespace fixtures;

TEST(WorldExportRun, ModelsPlacedByTwoWorldsAreExportedOnce) {
    const ScopedOodleDecoder decoder(stand_in_decoder());
    const GameFolder folder;
    const FixtureGame game = write_fixture_game(folder);
    // A second world placing the same two models as the fixture game's.
    ArchiveBuilder second;
    second.add_stored("staticinstances", "maps/generated/staticinst/e2_world",
                      static_instances_resource({.model_names = {"models/vase", "models/crate.lwo"},
                                                 .instances = {{.model_index = 0}, {.model_index = 1}}}));
    const auto second_archive = folder.write("dlc/dlc2_pc.resources", second);
    const auto catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, 0x1F, {game.main_archive, game.dlc_archive, second_archive}), std::nullopt);

    // The two worlds and the crate are selected.
    std::vector<std::uint64_t> rows;
    {
        const auto view = read_catalogue(catalogue);
        for (std::uint64_t row = 0; row < view.visible_list->size(); ++row) {
            const Asset& asset = view.asset_table->at((*view.visible_list)[row]);
            if (asset.kind() == AssetKind::World || asset.display_name() == "models/crate") rows.push_back(row);
        }
    }
    ASSERT_EQ(rows.size(), 3u);

    std::mutex mutex;
    std::map<std::string, int> exported;
    const AssetExport export_one = [&](const Asset& asset, const AssetTable& assets,
                                       const ExportContext& context) -> AssetExportResult {
        {
            const std::lock_guard lock(mutex);
            ++exported[asset.display_name()];
        }
        if (asset.kind() == AssetKind::World) return export_world_asset(context, asset, assets);
        return {};
    };
    quarn::Settings settings;
    settings.output_directory = folder.path() / "out";
    ExportRowsOptions options;
    options.export_asset = export_one;
    export_rows(catalogue, settings, {}, rows, options);

    const std::map<std::string, int> once = {{"e1_world", 1}, {"e2_world", 1}, {"models/crate", 1}, {"models/vase", 1}};
    EXPECT_EQ(exported, once);
}

}  // namespace
}  // namespace ombrel
