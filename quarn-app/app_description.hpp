// AppDescription: everything game-specific about the program (names, columns, file filter) and the
// runtime fields the handlers share: settings, busy flags, selection, row window, preview requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "quarn-app/asset_manager.hpp"
#include "quarn-app/core/asset_row_cell.hpp"
#include "quarn-app/core/settings.hpp"
#include "quarn-app/file_filter.hpp"
#include "quarn-app/message.hpp"
#include "quarn-app/preview_viewport.hpp"

namespace quarn {

struct AssetColumn {
    std::string title;
    float width = 0.0f;                               // logical pixels
    std::optional<CellColour> colour;                 // the cells' text colour when the row is not selected
    std::uint8_t sort = ColumnSortEntry::UNSORTABLE;  // 1 and 2: the sort arrows; 3: not sortable
};

// No preview job runs.
inline constexpr std::uint8_t PREVIEW_IDLE = 2;

struct AppDescription {
    std::vector<FileFilter> file_filters;
    std::vector<AssetColumn> columns;
    std::string short_name;
    std::string maker_name;
    std::string version_text;
    std::string title_text;
    std::string notice_text;
    std::string website_link;
    std::string donation_link;
    std::filesystem::path config_folder;  // where the settings file lives
    std::shared_ptr<AssetManager> asset_manager;
    std::optional<MessageSender> controller;
    // Makes the viewport of each opened preview; tests put a fake in place of the GPU.
    PreviewViewportFactory preview_viewports = make_gpu_preview_viewport;

    Settings current_settings;
    std::vector<std::filesystem::path> dropped_files;
    std::optional<std::vector<std::filesystem::path>> reload_files;  // empty: the last load was a game load
    std::uint64_t preview_row = 0;
    std::uint64_t preview_request = 0;
    std::uint8_t preview_state = PREVIEW_IDLE;  // else the raw flag of the latest request
    std::stop_source preview_stop;              // of the running preview job
    std::set<std::uint64_t> selection;
    std::uint32_t export_percent = 0;
    std::uint32_t modifiers = 0;
    bool loading = false;
    bool exporting = false;
    bool cancel_requested = false;
    bool reload_pending = false;
};

// The program's description: its names, the four list columns and the game-file filter, with the
// default settings and a controller sender whose receiver is already gone (sends are lost until the
// controller stream hands over the real one).
AppDescription ombrel_description(std::shared_ptr<AssetManager> asset_manager);

}  // namespace quarn
