// The starters of the background jobs. Each tests or sets the busy flags on the user-interface
// thread and returns the job to start, so at most one load or one export runs at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "quarn-app/app.hpp"

namespace quarn {

// Nothing while loading or exporting; else a load of the paths, remembered for a reload.
Task load_files(AppDescription& description, std::vector<std::filesystem::path> paths);
// As load_files, remembering a game load.
Task load_game(AppDescription& description);
// An export of the rows; its callers test the busy flags. The cancel flag is cleared here, before
// the job is queued, so a Cancel pressed while the job waits is kept.
Task export_assets(AppDescription& description, std::vector<std::uint64_t> rows);
// At most one preview job runs: a request while one runs replaces the pending row, counts up and
// asks the running job to stop.
Task preview_asset(AppDescription& description, std::uint64_t row, bool raw);
// The answer to a preview request: shown when it answers the latest, else dropped and the latest
// pending row previewed next. Returns whether to show it, and the job to start.
Task preview_answered(AppDescription& description, std::uint64_t request_number, bool& show);
// Opens the separate preview window with an open preview pane; previews the selection when
// `preview_selection`.
Task open_preview_window(App& app, bool preview_selection);

}  // namespace quarn
