// The settings file: one compact JSON object per user in the configuration folder. Reading never
// fails: any fault in the file gives the default record. Writing replaces the file whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarn-app/core/settings.hpp"

namespace quarn {

// The per-user configuration folder: the roaming application-data folder (%APPDATA% on Windows,
// else $XDG_CONFIG_HOME or ~/.config) joined with "Kavrin", "Trovekit" and "config"; "./" when
// the roaming or the local per-user folder cannot be determined. Computed once.
const std::filesystem::path& config_dir();

// Whether `scale` may scale an export: a finite number above 0. Typed and stored scales alike.
bool is_valid_custom_scale(float scale);

// `short_name` with the extension "dat" in `folder`.
std::filesystem::path settings_file_path(const std::filesystem::path& folder, std::string_view short_name);

// The record a settings text holds, or none when the text is not exactly one JSON object with
// every required key in its accepted form. A custom scale of the right form that no user could
// type (0, negative, too large for a float) reads as none.
std::optional<Settings> parse_settings(std::string_view text);

// The record as the file holds it: the eighteen keys in declaration order, no white space, null
// for absent optional fields.
std::string settings_text(const Settings& settings);

// The largest settings file that is read. A real one is a few hundred bytes, and 2,000 picked
// files of 200-character paths in last_files weigh about 430 KB.
inline constexpr std::uintmax_t SETTINGS_FILE_SIZE_LIMIT = 1 << 20;

// The file's record, or the defaults when it is missing, faulty or larger than
// SETTINGS_FILE_SIZE_LIMIT. An oversized file is not read, and like any faulty one it is left as
// it is until the next write.
Settings read_settings_file(const std::filesystem::path& folder, std::string_view short_name);

// Creates the folder and replaces the file whole; false when that failed (the old file stays).
bool write_settings_file(const std::filesystem::path& folder, std::string_view short_name, const Settings& settings);

// The custom scale as the settings page shows it: the fewest digits that read back as the same
// float, "1.5", "100.0", "0.0" in the decimal range and "1e20", "1e-5" outside it.
std::string custom_scale_text(float scale);

}  // namespace quarn
