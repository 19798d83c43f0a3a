/*
 * Passes each shell request to the catalogue-level function for that job, all over the one
 * catalogue_ member, and adapts the results to the shell's types. Load failures become
 * ErrorReports, export progress goes through a callback built from the optional sender, and
 * preview content is wrapped in PreviewReady with the caller's request number. Cancelling an
 * export only sets the catalogue's shared cancel flag.
 */
#include "src/program/game_asset_manager.hpp"

#include "src/catalogue/asset_rows.hpp"
#include "src/catalogue/asset_search.hpp"
#include "src/game/asset_preview.hpp"
#include "src/game/export_rows.hpp"
#include "src/game/game_loader.hpp"

namespace ombrel {

std::vector<quarn::AssetRowCell> GameAssetManager::row_info(std::uint64_t row) const {
    return ombrel::row_info(catalogue_, row);
}

std::uint64_t GameAssetManager::visible_count() const {
    const auto search_result = catalogue_.search_result->read();
    // An active search counts its result rows; with no search, the whole visible list counts.
    if (*search_result) {
        return (*search_result)->size();
    }
    return catalogue_.visible_list->read()->size();
}

// Ignores any search, unlike visible_count.
std::uint64_t GameAssetManager::loaded_count() const { return catalogue_.visible_list->read()->size(); }

void GameAssetManager::search(std::optional<quarn::SearchQuery> query) {
    search_catalogue(catalogue_, std::move(query));
}

std::vector<quarn::ColumnSortEntry> GameAssetManager::sort_by_columns(std::optional<std::uint64_t>,
                                                                      std::vector<quarn::ColumnSortEntry>) {
    return {};
}

std::optional<quarn::ErrorReport> GameAssetManager::load_files(quarn::Settings settings,
                                                               std::vector<std::filesystem::path> paths) {
    auto failure = ombrel::load_files(catalogue_, settings.load_settings, std::move(paths));
    if (!failure) return std::nullopt;
    return quarn::ErrorReport{std::move(failure->message), std::move(failure->cause)};
}

std::optional<quarn::ErrorReport> GameAssetManager::load_game(quarn::Settings) { return std::nullopt; }

void GameAssetManager::export_rows(quarn::Settings settings, std::optional<quarn::MessageSender> sender,
                                   std::vector<std::uint64_t> rows) {
    quarn::ExportProgressReport progress;
    // Without a sender the report callback stays default-constructed.
    if (sender) progress = [sender = std::move(*sender)](quarn::ExportProgress report) { sender.send(report); };
    ombrel::export_rows(catalogue_, std::move(settings), std::move(progress), rows);
}

void GameAssetManager::cancel_export() { catalogue_.cancel->store(true); }

void GameAssetManager::reset_export_cancel() { catalogue_.cancel->store(false); }

void GameAssetManager::preview(quarn::Settings, std::optional<quarn::MessageSender> sender, std::uint64_t row, bool raw,
                               std::uint64_t request_number, std::stop_token stop) {
    preview_asset(
        catalogue_, row, raw,
        [&](quarn::PreviewContent content) {
            if (sender) {
                sender->send(quarn::PreviewReady{.content = std::move(content), .request_number = request_number});
            }
        },
        std::move(stop));
}

}  // namespace ombrel
