// AssetManager: everything the shell asks of the game, as one interface. The shell knows nothing
// of archives or asset kinds; it addresses assets by row (a position in the shown list: the
// search result while a search is active, else the sorted visible list) and the game side maps
// rows to its assets. One object is shared by the user-interface thread and every background job
// at once, so implementations guard their state themselves.
//
// Threads: the quick operations (supports_*, row_info, the counts, search, sort_by_columns,
// post_load_value, cancel_export, reset_export_cancel) run on the user-interface thread; load_files, load_game,
// export_rows and preview run only in jobs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "quarn-app/core/asset_row_cell.hpp"
#include "quarn-app/core/search_query.hpp"
#include "quarn-app/core/settings.hpp"
#include "quarn-app/error_report.hpp"
#include "quarn-app/message.hpp"
#include "quarn-app/rgba_image.hpp"

namespace quarn {

// One column's sort state as the shell stores it.
struct ColumnSortEntry {
    static constexpr std::uint8_t UNSORTABLE = 3;

    std::uint64_t column = 0;
    std::uint8_t marker = 0;

    friend bool operator==(const ColumnSortEntry&, const ColumnSortEntry&) = default;
};

class AssetManager {
public:
    virtual ~AssetManager();

    // Whether the "Load File" button and the game-file dialog make sense.
    virtual bool supports_load_files() const = 0;
    // Whether the "Load Game" button is shown.
    virtual bool supports_load_game() const = 0;
    // The cells of a row, one per list column (Name, Type, Status, Info). The shell asks only for
    // rows below visible_count(); a row that has gone away meanwhile gives empty cells.
    virtual std::vector<AssetRowCell> row_info(std::uint64_t row) const = 0;
    // Rows shown: the search result's length while a search is active, else loaded_count().
    virtual std::uint64_t visible_count() const = 0;
    // Length of the sorted visible list, whatever the search.
    virtual std::uint64_t loaded_count() const = 0;
    // visible_count() is 0.
    virtual bool is_empty() const = 0;
    // A query replaces the search result; none removes the search. The counts reflect it at once.
    virtual void search(std::optional<SearchQuery> query) = 0;
    // May reorder the list; returns the sort entries for the shell to store. An empty result
    // leaves the rows in the game's order.
    virtual std::vector<ColumnSortEntry> sort_by_columns(std::optional<std::uint64_t> clicked,
                                                         std::vector<ColumnSortEntry> columns) = 0;
    // Loads the picked files, replacing the catalogue; blocks until done. None on success, else
    // what to show, with its cause.
    virtual std::optional<ErrorReport> load_files(Settings settings, std::vector<std::filesystem::path> paths) = 0;
    // Loads the game without picked files; none on success, else what to show.
    virtual std::optional<ErrorReport> load_game(Settings settings) = 0;
    // A value the shell forwards after a load: the top bar's picture.
    virtual std::optional<RgbaImage> post_load_value() const = 0;
    // Exports the rows; blocks until done and reports progress over the sender, ending with a
    // final report. (Named for its rows because `export` is a keyword.)
    virtual void export_rows(Settings settings, std::optional<MessageSender> sender,
                             std::vector<std::uint64_t> rows) = 0;
    // Asks a running export to start no further asset; never waits.
    virtual void cancel_export() = 0;
    // Forgets an earlier cancel_export. The shell calls it when it starts an export, before the
    // job is queued, so a Cancel pressed while that job waits to run still counts.
    virtual void reset_export_cancel() = 0;
    // Reads the row's asset and sends exactly one PreviewReady with `request_number`, also when
    // the row cannot be shown; with `raw` the content is the entry's bytes whatever the kind. Once
    // `stop` is requested its answer is no longer wanted: a long read may give up, and the answer
    // is then Failed.
    virtual void preview(Settings settings, std::optional<MessageSender> sender, std::uint64_t row, bool raw,
                         std::uint64_t request_number, std::stop_token stop) = 0;
};

}  // namespace quarn
