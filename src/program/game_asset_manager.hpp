// GameAssetManager: the game's side of the shell's AssetManager, over the catalogue's shared
// stores. It holds clones of the store handles; every job it starts works on the same stores. The
// one place where the game meets the shell: it passes the shell's requests to the game libraries
// and turns their previews and export progress into the shell's messages.
#pragma once

#include "quarn-app/asset_manager.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

class GameAssetManager : public quarn::AssetManager {
public:
    explicit GameAssetManager(Catalogue catalogue) : catalogue_(std::move(catalogue)) {}

    bool supports_load_files() const override { return true; }
    // This game has no "Load Game": only picked files are loaded.
    bool supports_load_game() const override { return false; }
    // Name, kind, status and information cells (asset_rows.hpp).
    std::vector<quarn::AssetRowCell> row_info(std::uint64_t row) const override;
    std::uint64_t visible_count() const override;
    std::uint64_t loaded_count() const override;
    bool is_empty() const override { return visible_count() == 0; }
    // Narrows the rows to the assets that pass the query; none shows every row (asset_search.hpp).
    void search(std::optional<quarn::SearchQuery> query) override;
    // The list stays sorted by kind and name; the columns keep their markers.
    std::vector<quarn::ColumnSortEntry> sort_by_columns(std::optional<std::uint64_t> clicked,
                                                        std::vector<quarn::ColumnSortEntry> columns) override;
    // Replaces the catalogue with the game of the picked files (game_loader.hpp).
    std::optional<quarn::ErrorReport> load_files(quarn::Settings settings,
                                                 std::vector<std::filesystem::path> paths) override;
    std::optional<quarn::ErrorReport> load_game(quarn::Settings settings) override;
    // No top-bar picture.
    std::optional<quarn::RgbaImage> post_load_value() const override { return std::nullopt; }
    // Exports the rows' assets into the output folder tree (export_rows.hpp); each progress report
    // becomes an ExportProgress message.
    void export_rows(quarn::Settings settings, std::optional<quarn::MessageSender> sender,
                     std::vector<std::uint64_t> rows) override;
    void cancel_export() override;
    void reset_export_cancel() override;
    // Reads the row's asset (asset_preview.hpp) and sends it in one PreviewReady; a stop gives up
    // reading an entry's bytes.
    void preview(quarn::Settings settings, std::optional<quarn::MessageSender> sender, std::uint64_t row, bool raw,
                 std::uint64_t request_number, std::stop_token stop) override;

private:
    Catalogue catalogue_;
};

}  // namespace ombrel
