/*
 * Applies messages to the App. App::update sends each message kind to a handler that changes the
 * description's flags, selection or settings, or passes it to the main-window, splash or
 * preview-host updates, and returns a Task of follow-up messages and actions. apply_message drives
 * update, feeding the follow-ups back in depth first and keeping the remaining actions for the
 * user-interface layer. Settings changes here are made on a copy and sent as a Settings Changed
 * message to the main window. Loading and exporting block sorting and exports, and a pending
 * reload waits until nothing is busy and the settings window is closed.
 */
#include <algorithm>
#include <system_error>
#include <utility>

#include "quarn-app/app.hpp"
#include "quarn-app/main_window_update.hpp"
#include "quarn-app/preview_component.hpp"
#include "quarn-app/settings_save.hpp"
#include "quarn-app/starters.hpp"
#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/unicode_case.hpp"

namespace quarn {

namespace {

Message to_main(MainWindowMessage message) { return message::MainWindow{std::move(message)}; }

Message settings_changed(Settings settings) {
    return to_main(main_window::Settings{settings_message::Changed{std::move(settings)}});
}

// Moves the actions of `more` onto the end of `task`, keeping their order.
void append(Task& task, Task more) {
    for (auto& action : more) {
        task.push_back(std::move(action));
    }
}

// Starts the remembered load when a reload is pending and nothing blocks it.
Task take_reload(AppDescription& description) {
    // The flag is cleared even when no files were remembered, so a pending reload with nothing to
    // load just ends.
    description.reload_pending = false;
    // Taking the files out leaves reload_files empty, so the same reload cannot start twice.
    auto files = std::exchange(description.reload_files, std::nullopt);
    if (!files) {
        return {};
    }
    // An empty list stands for a game load, not a load of zero files.
    if (files->empty()) {
        return load_game(description);
    }
    return load_files(description, std::move(*files));
}

// Loads only the dropped files that share the extension of the first file any filter accepts,
// trying the filters in their listed order. Files with other extensions are left out, and if no
// filter accepts any file nothing loads. The dropped list is emptied in every case.
Task files_dropped(AppDescription& description) {
    auto dropped = std::exchange(description.dropped_files, {});
    for (const auto& filter : description.file_filters) {
        for (const auto& file : dropped) {
            const std::string* extension = filter.extension_of(file);
            if (!extension) {
                continue;
            }
            std::vector<std::filesystem::path> chosen;
            std::ranges::copy_if(dropped, std::back_inserter(chosen),
                                 [&](const auto& path) { return filter.extension_of(path) == extension; });
            return load_files(description, std::move(chosen));
        }
    }
    return {};
}

Task load_last_files(AppDescription& description) {
    const auto& last = description.current_settings.last_files;
    if (!last || last->empty()) {
        return {};
    }
    // One missing file stops the whole load: the remembered list is cleared through a settings
    // change and the error names the first missing path. A status error also counts as missing,
    // because exists() is false for an unknown status.
    for (const auto& path : *last) {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::status(path, error))) {
            Settings cleared = description.current_settings;
            set_last_files(cleared, std::nullopt);
            return {settings_changed(std::move(cleared)),
                    to_main(main_window::ShowError{"One or more of the last loaded files were missing. Please "
                                                   "select new game files to load.",
                                                   path.string() + ": not found"})};
        }
    }
    return load_files(description, *last);
}

Task load_finished(App& app, message::LoadFinished finished) {
    auto& description = app.description;
    description.loading = false;
    description.export_percent = 0;
    // The top bar's picture is fetched whether or not the load failed, so the header is refreshed
    // on both paths.
    auto header_image = description.asset_manager->post_load_value();
    // A failed load forgets the reload files, shows the error and still sets the picture. The
    // search, sort and settings follow-ups are skipped.
    if (finished.error) {
        description.reload_files.reset();
        return {to_main(main_window::ShowError{std::move(finished.error->text), std::move(finished.error->details)}),
                to_main(main_window::Header{header::SetImage{std::move(header_image)}})};
    }
    // The reload is taken before the follow-ups below are applied.
    Task task;
    // A pending reload waits while an export runs or the settings window is open. export_progress
    // or ReloadIfPending takes it later.
    if (description.reload_pending && !description.exporting && !app.settings_open) {
        task = take_reload(description);
    }
    task.emplace_back(to_main(main_window::Search{search::Submit{}}));
    task.emplace_back(to_main(main_window::Header{header::SetImage{std::move(header_image)}}));
    task.emplace_back(Message{message::SortColumns{}});
    // The loaded files become the settings' last files only when the load reports them. That
    // settings change is queued last.
    if (finished.files) {
        Settings settings = description.current_settings;
        set_last_files(settings, std::move(*finished.files));
        task.emplace_back(settings_changed(std::move(settings)));
    }
    return task;
}

Task export_progress(App& app, ExportProgress progress) {
    auto& description = app.description;
    if (!progress.finished) {
        // Reports that are not final only update the shown percent, capped at 100: a report of 130
        // shows as 100.
        description.export_percent = std::min<std::uint32_t>(progress.percent, 100);
        return {};
    }
    // The final report clears every busy flag and any cancel request, so the next export starts
    // fresh. A pending reload then runs unless the settings window is open.
    description.loading = false;
    description.exporting = false;
    description.cancel_requested = false;
    description.export_percent = 0;
    if (description.reload_pending && !app.settings_open) {
        return take_reload(description);
    }
    return {};
}

Task preview_requested(App& app, message::PreviewAsset request) {
    auto& description = app.description;
    if (app.preview_window) {
        return preview_asset(description, request.row, request.raw);
    }
    Task task;
    // Without a separate window the preview is opened first, as a window when the settings ask for
    // one, else as the main window's pane. The request's own actions follow in the same task, so
    // they are applied after the opening.
    if (description.current_settings.preview_window) {
        task = open_preview_window(app, false);
    } else {
        task.emplace_back(to_main(main_window::Content{component::OpenPreview{}}));
    }
    append(task, preview_asset(description, request.row, request.raw));
    return task;
}

Task preview_ready(App& app, PreviewReady ready) {
    bool show = false;
    // preview_answered sets `show`. While it stays false only its task is returned and the content
    // is dropped.
    Task task = preview_answered(app.description, ready.request_number, show);
    if (!show) {
        return task;
    }
    MainWindowMessage deliver =
        main_window::Content{component::Preview{preview_message::Content{std::move(ready.content)}}};
    // The content goes to the separate preview window when one is open, else to the main window's
    // pane.
    if (app.preview_window) {
        return preview_host_update(app, std::move(deliver));
    }
    return main_window_update(app, std::move(deliver));
}

Task sort_columns(AppDescription& description, std::optional<std::uint64_t> clicked) {
    // Sorting waits while a load or export runs.
    if (description.loading || description.exporting) {
        return {};
    }
    std::vector<ColumnSortEntry> entries;
    for (std::size_t index = 0; index < description.columns.size(); ++index) {
        const auto marker = description.columns[index].sort;
        // Unsortable columns are offered with marker 0.
        entries.push_back({index, marker == ColumnSortEntry::UNSORTABLE ? std::uint8_t{0} : marker});
    }
    for (const auto& entry : description.asset_manager->sort_by_columns(clicked, std::move(entries))) {
        // The manager's answer is stored only for columns that exist and are sortable. An
        // unsortable column therefore keeps marker 3, entries with an out-of-range index are
        // ignored, and an empty answer changes nothing.
        if (entry.column < description.columns.size() &&
            description.columns[entry.column].sort != ColumnSortEntry::UNSORTABLE) {
            description.columns[entry.column].sort = entry.marker;
        }
    }
    return {};
}

std::vector<std::uint64_t> all_rows(const AppDescription& description) {
    // Lists the rows from 0 to visible_count() minus one, so Export All follows the shown list:
    // with a search showing 3 rows it exports rows 0, 1 and 2.
    std::vector<std::uint64_t> rows(description.asset_manager->visible_count());
    for (std::uint64_t row = 0; row < rows.size(); ++row) {
        rows[row] = row;
    }
    return rows;
}

}  // namespace

App::App(AppDescription app_description) : description(std::move(app_description)) {
    // The main window starts with asset-list state, with no viewport and no resize in progress.
    main_content.asset_list = AssetListState{};
}

std::string App::title(WindowId window) const {
    const auto display_name = capitalize_first(description.short_name);
    if (window == main_window || window == splash_window) {
        return display_name + " v" + description.version_text;
    }
    // A preview window's id is recognized only while that window exists. Closed windows and
    // unknown ids get an empty title.
    if (preview_window && preview_window->id == window) {
        return display_name + " | Asset Preview";
    }
    return {};
}

Task App::update(Message message) {
    auto& d = description;
    // busy is read once, before the handler runs, so the export guards below see the flags as they
    // were when the message arrived.
    const bool busy = d.loading || d.exporting;
    return std::visit(
        Overloaded{
            [&](message::Nothing) -> Task { return {}; },
            [&](message::WindowEvent& event) -> Task {
                // Events are routed by window id. An event for a window that is not the main,
                // splash or open preview window is dropped.
                if (event.window == main_window) {
                    return main_window_update(*this, main_window::Event{std::move(event.event)});
                }
                if (event.window == splash_window) {
                    return splash_update(*this, splash::Event{std::move(event.event)});
                }
                if (preview_window && preview_window->id == event.window) {
                    return preview_host_update(*this, main_window::Event{std::move(event.event)});
                }
                return {};
            },
            [&](message::WindowOpened& opened) -> Task { return {action::SetWindowIcon{opened.window}}; },
            [&](message::ControllerReady& ready) -> Task {
                // From here on, sends reach the real controller instead of the disconnected sender
                // from the description.
                d.controller = std::move(ready.sender);
                return {};
            },
            [&](message::Splash& splash) -> Task { return splash_update(*this, std::move(splash.message)); },
            [&](message::MainWindow& main) -> Task { return main_window_update(*this, std::move(main.message)); },
            [&](message::PreviewHost& host) -> Task {
                // Without a separate preview window the preview lives in the main window, so its
                // messages go there.
                if (preview_window) {
                    return preview_host_update(*this, std::move(host.message));
                }
                return main_window_update(*this, std::move(host.message));
            },
            [&](message::LoadFinished& finished) -> Task { return load_finished(*this, std::move(finished)); },
            [&](ExportProgress& progress) -> Task { return export_progress(*this, progress); },
            [&](PreviewReady& ready) -> Task { return preview_ready(*this, std::move(ready)); },
            [&](message::OpenPreviewWindow) -> Task { return open_preview_window(*this, true); },
            [&](message::PreviewWindowClosed) -> Task {
                // Only the window is forgotten. A later request or toggle opens a new window or
                // uses the main-window pane, depending on the setting.
                preview_window.reset();
                return {};
            },
            [&](message::TogglePreview) -> Task {
                // Toggling does nothing while a separate preview window is open.
                if (preview_window) {
                    return {};
                }
                if (d.current_settings.preview_window) {
                    return open_preview_window(*this, true);
                }
                return {to_main(main_window::Content{component::TogglePreview{}})};
            },
            [&](message::PreviewSelection) -> Task {
                // Previews the lowest selected row, as raw bytes while Alt is held.
                if (d.selection.empty()) {
                    return {};
                }
                return preview_asset(d, *d.selection.begin(), (d.modifiers & MODIFIER_ALT) != 0);
            },
            [&](message::PreviewAsset& request) -> Task { return preview_requested(*this, request); },
            [&](message::ExportAsset& request) -> Task { return busy ? Task{} : export_assets(d, {request.row}); },
            [&](message::ExportSelected) -> Task {
                // Every export is refused while a load or export runs. The selected rows are
                // passed in ascending order.
                return busy ? Task{} : export_assets(d, {d.selection.begin(), d.selection.end()});
            },
            [&](message::ExportAll) -> Task { return busy ? Task{} : export_assets(d, all_rows(d)); },
            [&](message::CancelExport) -> Task {
                // Only the first Cancel reaches the asset manager. cancel_requested is cleared
                // when the export's final report arrives.
                if (!d.cancel_requested) {
                    d.cancel_requested = true;
                    d.asset_manager->cancel_export();
                }
                return {};
            },
            [&](message::OutputFolderPicked& picked) -> Task {
                Settings settings = d.current_settings;
                settings.output_directory = std::move(picked.folder);
                return {settings_changed(std::move(settings))};
            },
            [&](message::CopyCell& copy) -> Task {
                // Copying is ignored while loading, and a column beyond the row's cells copies
                // nothing.
                if (d.loading) {
                    return {};
                }
                auto cells = d.asset_manager->row_info(copy.row);
                if (copy.column >= cells.size()) {
                    return {};
                }
                return {action::WriteClipboard{std::move(cells[copy.column].text)}};
            },
            [&](message::LoadFiles& load) -> Task { return load_files(d, std::move(load.paths)); },
            [&](message::FilesDropped) -> Task { return files_dropped(d); },
            [&](message::LoadLastFiles) -> Task { return load_last_files(d); },
            [&](message::LoadGame) -> Task { return load_game(d); },
            [&](message::SortColumns& sort) -> Task { return sort_columns(d, sort.clicked); },
            [&](message::ReloadIfPending) -> Task {
                // These are the same conditions as after a finished load: nothing busy and the
                // settings window closed.
                if (d.reload_pending && !busy && !settings_open) {
                    return take_reload(d);
                }
                return {};
            },
        },
        static_cast<MessageVariant&>(message));
}

// Example: if A yields [B, action x] and B yields [action y], the result is [y, x].
Task apply_message(App& app, Message message) {
    // Not from a braced list, whose elements are copied: the message may hold a preview's bytes.
    Task pending;
    pending.emplace_back(std::move(message));
    Task left;
    // Depth first: the follow-ups of a message are applied before the messages listed after it.
    std::vector<Task> stack;
    stack.push_back(std::move(pending));
    // positions holds, for each task on the stack, the index of its next element.
    std::vector<std::size_t> positions{0};
    while (!stack.empty()) {
        // The references are taken again each turn because the push_back below may move the
        // stack's elements.
        auto& task = stack.back();
        auto& position = positions.back();
        if (position == task.size()) {
            // A finished task is popped, and the task that produced its message resumes where it
            // left off.
            stack.pop_back();
            positions.pop_back();
            continue;
        }
        Action next = std::move(task[position++]);
        if (auto* follow_up = std::get_if<Message>(&next)) {
            Task more = app.update(std::move(*follow_up));
            stack.push_back(std::move(more));
            positions.push_back(0);
        } else {
            left.push_back(std::move(next));
        }
    }
    return left;
}

}  // namespace quarn
