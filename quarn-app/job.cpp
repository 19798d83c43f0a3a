/*
 * Runs one job by its kind on the asset manager and sees to it that each kind still sends its
 * closing message when the work throws. Loads answer with LoadFinished, carrying either the
 * manager's error report or one built from the exception. Exports and previews report through the
 * manager while they work. When they throw, the failure is shown, and then the export is closed
 * with a final ExportProgress or the preview request is answered with Failed. With no sender,
 * every send is skipped.
 */
#include "quarn-app/job.hpp"

#include <exception>
#include <utility>

#include "quarn-utils/overloaded.hpp"

namespace quarn {

namespace {

// Called inside a catch block: `text` with the caught exception's text as its cause.
ErrorReport thrown(std::string_view text) {
    std::string cause = "an unknown exception";
    try {
        // Rethrows the exception being handled so its type can be tested: only a std::exception
        // gives text, and anything else keeps the generic cause. Outside a catch block this
        // rethrow would terminate the program.
        throw;
    } catch (const std::exception& error) {
        cause = error.what();
    } catch (...) {}
    return {std::string(text), std::move(cause)};
}

void send(const std::optional<MessageSender>& sender, Message message) {
    if (sender) sender->send(std::move(message));
}

void show(const std::optional<MessageSender>& sender, ErrorReport error) {
    send(sender, message::MainWindow{main_window::ShowError{std::move(error.text), std::move(error.details)}});
}

}  // namespace

void run_job(Job job, AssetManager& asset_manager, std::optional<MessageSender> sender) {
    // A job that throws (out of memory on a hostile file, say) still ends with the answer the
    // shell waits for, carrying the failure, and the program goes on.
    std::visit(Overloaded{
                   [&](job::LoadFiles& load) {
                       std::optional<ErrorReport> error;
                       try {
                           error = asset_manager.load_files(std::move(load.settings), load.paths);
                       } catch (...) {
                           error = thrown(LOAD_FAILED);
                       }
                       // Only a file load hands its paths back; a game load sends nullopt for the
                       // files.
                       send(sender, message::LoadFinished{std::move(error), std::move(load.paths)});
                   },
                   [&](job::LoadGame& load) {
                       std::optional<ErrorReport> error;
                       try {
                           error = asset_manager.load_game(std::move(load.settings));
                       } catch (...) {
                           error = thrown(LOAD_FAILED);
                       }
                       send(sender, message::LoadFinished{std::move(error), std::nullopt});
                   },
                   [&](job::Export& run) {
                       try {
                           asset_manager.export_rows(std::move(run.settings), sender, std::move(run.rows));
                       } catch (...) {
                           show(sender, thrown(EXPORT_FAILED));
                           // The final ExportProgress (100, true) comes after the error is shown,
                           // so the shell learns the export ended even though export_rows never
                           // got there.
                           send(sender, ExportProgress{100, true});
                       }
                   },
                   [&](job::Preview& preview) {
                       try {
                           asset_manager.preview(std::move(preview.settings), sender, preview.row, preview.raw,
                                                 preview.request_number, preview.stop);
                       } catch (...) {
                           show(sender, thrown(PREVIEW_FAILED));
                           // The request's own number is echoed so that the shell, which drops
                           // answers to other requests, takes this Failed content.
                           send(sender, PreviewReady{preview::Failed{}, preview.request_number});
                       }
                   },
               },
               job);
}

}  // namespace quarn
