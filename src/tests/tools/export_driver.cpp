// ombrel-export-driver OUTPUT ARCHIVE...: loads the archives and exports every listed asset into
// OUTPUT, raw files and every model format included, as the program's Export All does; then prints
// one line per row: its status, a tab, its kind and name. Exit code 0 once the export ran, 2 for
// wrong arguments, 3 when the archives cannot be loaded.
//
// A test tool: the tests of what exports leave in a folder run it in processes of their own,
// killed or delayed at chosen file calls (file_faults.c).
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <vector>

#include <fmt/format.h>

#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"

int main(int argc, char** argv) {
    using namespace ombrel;
    if (argc < 3) {
        fmt::print(stderr, "usage: {} OUTPUT ARCHIVE...\n", argv[0]);
        return 2;
    }
    constexpr std::uint32_t EVERY_KIND = quarn::LOAD_KINDS | quarn::LOAD_RAW_FILES;
    constexpr std::uint32_t EVERY_MODEL_FORMAT = 0xEF;
    const auto catalogue = Catalogue::create();
    if (const auto failed = load_files(catalogue, EVERY_KIND, {argv + 2, argv + argc})) {
        fmt::print(stderr, "{}: {}\n", failed->message, failed->cause);
        return 3;
    }
    quarn::Settings settings;
    settings.load_settings = EVERY_KIND;
    settings.model_settings = EVERY_MODEL_FORMAT;
    settings.output_directory = std::filesystem::path(argv[1]);
    std::vector<std::uint64_t> rows(catalogue.visible_list->read()->size());
    std::iota(rows.begin(), rows.end(), std::uint64_t{0});
    export_rows(catalogue, settings, {}, rows);

    const auto view = read_catalogue(catalogue);
    for (const auto id : view.visible_list->ids()) {
        const auto& asset = view.asset_table->at(id);
        fmt::print("{}\t{} {}\n", asset_status_label(asset.status()), asset.kind_label(), asset.display_name());
    }
    return 0;
}
