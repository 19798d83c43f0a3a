// Settings edits: every edit replaces the whole record, which becomes current and is written to
// the settings file at once.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "quarn-app/app.hpp"

namespace quarn {

// Makes `settings` current and writes the file (a failed write keeps the new values in memory);
// marks a reload pending when the kinds a load lists change; refreshes the custom scale text.
// The task tells the preview that the settings changed.
Task save_settings(SettingsViewState& view, AppDescription& description, Settings settings);

// Whether moving from `before` to `after` changes which kinds a load lists.
bool load_settings_change_listing(std::uint32_t before, std::uint32_t after);

// The game files of the last successful load; an empty list counts as none. Paths that are not
// valid text are kept as their lossy text.
void set_last_files(Settings& settings, std::optional<std::vector<std::filesystem::path>> files);

}  // namespace quarn
