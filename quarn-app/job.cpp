#include "quarn-app/job.hpp"

#include <utility>

#include "quarn-utils/overloaded.hpp"

namespace quarn {

void run_job(Job job, AssetManager& asset_manager, std::optional<MessageSender> sender) {
    std::visit(Overloaded{
                   [&](job::LoadFiles& load) {
                       auto error = asset_manager.load_files(std::move(load.settings), load.paths);
                       if (sender) {
                           sender->send(message::LoadFinished{std::move(error), std::move(load.paths)});
                       }
                   },
                   [&](job::LoadGame& load) {
                       auto error = asset_manager.load_game(std::move(load.settings));
                       if (sender) {
                           sender->send(message::LoadFinished{std::move(error), std::nullopt});
                       }
                   },
                   [&](job::Export& run) {
                       asset_manager.export_rows(std::move(run.settings), std::move(sender), std::move(run.rows));
                   },
                   [&](job::Preview& preview) {
                       asset_manager.preview(std::move(preview.settings), std::move(sender), preview.row, preview.raw,
                                             preview.request_number);
                   },
               },
               job);
}

}  // namespace quarn
