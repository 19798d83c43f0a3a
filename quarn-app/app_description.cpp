/*
 * Builds the program's fixed description: one game-file filter accepting two extensions, four list
 * columns, the names, version and texts shown in titles and the about box, and the shared asset
 * manager. Every column starts unsortable, and only the Info column has its own text colour.
 * Everything else keeps its defaults, including the settings.
 */
#include "quarn-app/app_description.hpp"

#include <utility>

#include "quarn-app/shell_styles.hpp"

namespace quarn {

AppDescription ombrel_description(std::shared_ptr<AssetManager> asset_manager) {
    AppDescription description;
    description.file_filters = {{"Tamber Kell Resource Files (*.resources, *.pack)", {"resources", "pack"}}};
    // Widths are in logical pixels. With every column unsortable, sort_columns in the update code
    // never changes these markers.
    description.columns = {
        {"Name", 350.0f, std::nullopt, ColumnSortEntry::UNSORTABLE},
        {"Type", 115.0f, std::nullopt, ColumnSortEntry::UNSORTABLE},
        {"Status", 150.0f, std::nullopt, ColumnSortEntry::UNSORTABLE},
        {"Info", 250.0f, style::LIGHT_GREY, ColumnSortEntry::UNSORTABLE},
    };
    description.short_name = "ombrel";
    description.maker_name = "Kavrin";
    description.version_text = "1.3.3";
    description.title_text = "Tamber Kell Asset Extractor";
    description.notice_text = "Copyright 2026 Kavrin. Not affiliated with the makers of Tamber Kell";
    description.website_link = "https://kavrin.dev/ombrel";
    description.donation_link = "https://kavrin.dev/donate";
    description.asset_manager = std::move(asset_manager);
    // A sender whose receiver is gone: what is sent before the controller stream starts is lost.
    auto [sender, receiver] = make_channel<Message>();
    description.controller = std::move(sender);
    return description;
}

}  // namespace quarn
