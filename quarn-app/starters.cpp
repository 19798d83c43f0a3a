/*
 * Starts background jobs for loading, exporting and previewing by returning a Task that asks the
 * controller to run the job, and keeps the busy flags and preview bookkeeping in AppDescription in
 * step. Loads are refused while a load or an export runs. Only one preview job runs at a time: a
 * new request during one bumps preview_request and stops the running job, and preview_answered
 * starts a fresh job for the latest row when a stale answer arrives.
 */
#include "quarn-app/starters.hpp"

#include <utility>

namespace quarn {

namespace {

Task start(AppDescription& description, Job job) { return {action::StartJob{std::move(job), description.controller}}; }

Task start_preview(AppDescription& description) {
    // A fresh stop source for each job, so the stop requested for a superseded job does not also
    // cancel the one started now.
    description.preview_stop = std::stop_source();
    return start(description,
                 job::Preview{description.current_settings, description.preview_row, description.preview_state == 1,
                              description.preview_request, description.preview_stop.get_token()});
}

void begin_load(AppDescription& description, std::vector<std::filesystem::path> remembered) {
    description.loading = true;
    description.export_percent = 0;
    // Keeps the paths in reload_files; load_game passes an empty list.
    description.reload_files = std::move(remembered);
    description.selection.clear();
}

}  // namespace

Task load_files(AppDescription& description, std::vector<std::filesystem::path> paths) {
    // A refused load returns an empty task and changes no state.
    if (description.loading || description.exporting) {
        return {};
    }
    begin_load(description, paths);
    return start(description, job::LoadFiles{description.current_settings, std::move(paths)});
}

Task load_game(AppDescription& description) {
    if (description.loading || description.exporting) {
        return {};
    }
    begin_load(description, {});
    return start(description, job::LoadGame{description.current_settings});
}

Task export_assets(AppDescription& description, std::vector<std::uint64_t> rows) {
    description.exporting = true;
    description.cancel_requested = false;
    description.asset_manager->reset_export_cancel();
    description.export_percent = 0;
    return start(description, job::Export{description.current_settings, std::move(rows)});
}

Task preview_asset(AppDescription& description, std::uint64_t row, bool raw) {
    if (description.asset_manager->is_empty()) {
        return {};
    }
    const bool idle = description.preview_state == PREVIEW_IDLE;
    description.preview_row = row;
    // A preview_state of 1 marks a raw preview, which start_preview passes on to the job.
    description.preview_state = raw ? 1 : 0;
    // For example, from idle, row 5 starts request 0. Picking row 9 before it answers sets request
    // 1 and stops that job, so its answer fails to match in preview_answered, which then starts a
    // job for row 9.
    if (!idle) {
        ++description.preview_request;
        // The running job's answer will be dropped: a long read of it need not finish first.
        description.preview_stop.request_stop();
        return {};
    }
    description.preview_request = 0;
    return start_preview(description);
}

Task preview_answered(AppDescription& description, std::uint64_t request_number, bool& show) {
    show = false;
    if (description.preview_state == PREVIEW_IDLE) {
        return {};
    }
    // Only the answer to the latest request is shown, and it ends the preview cycle.
    if (request_number == description.preview_request) {
        description.preview_state = PREVIEW_IDLE;
        show = true;
        return {};
    }
    // With no assets left, no job is started for the newer row.
    if (description.asset_manager->is_empty()) {
        description.preview_state = PREVIEW_IDLE;
        return {};
    }
    return start_preview(description);
}

Task open_preview_window(App& app, bool preview_selection) {
    // Post-increment: the window takes the current id, and the counter moves on for the next
    // window.
    const WindowId id = app.next_window_id++;
    app.preview_window = PreviewWindow{id, WindowContent{Preview(app.description.preview_viewports), std::nullopt}};
    Task task{action::OpenPreviewWindow{id}};
    if (preview_selection) {
        task.emplace_back(Message{message::PreviewSelection{}});
    }
    return task;
}

}  // namespace quarn
