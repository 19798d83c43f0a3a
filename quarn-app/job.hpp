// The background jobs the shell starts: each owns a snapshot of the settings and what it works on,
// and reports only over its controller sender.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn-app/asset_manager.hpp"
#include "quarn-app/core/settings.hpp"
#include "quarn-app/message.hpp"

namespace quarn {

namespace job {
struct LoadFiles {
    Settings settings;
    std::vector<std::filesystem::path> paths;
};
struct LoadGame {
    Settings settings;
};
struct Export {
    Settings settings;
    std::vector<std::uint64_t> rows;
};
struct Preview {
    Settings settings;
    std::uint64_t row = 0;
    bool raw = false;
    std::uint64_t request_number = 0;
    std::stop_token stop = {};  // requested once a newer preview request waits
};
}  // namespace job

using Job = std::variant<job::LoadFiles, job::LoadGame, job::Export, job::Preview>;

// What a job that threw shows, with the exception's text as the cause.
inline constexpr std::string_view LOAD_FAILED = "The load failed!";
inline constexpr std::string_view EXPORT_FAILED = "The export failed!";
inline constexpr std::string_view PREVIEW_FAILED = "The preview failed!";

// Runs the job to its end on the calling thread: loads answer with LoadFinished, exports and
// previews report through the AssetManager. A job that throws still gives the shell its answer:
// a load's LoadFinished carries the failure; an export or a preview shows it and then ends the
// export (a final ExportProgress) or answers the request (Failed). A send on a closed channel is
// lost.
void run_job(Job job, AssetManager& asset_manager, std::optional<MessageSender> sender);

}  // namespace quarn
