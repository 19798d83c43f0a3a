/*
 * Applies a whole new settings record: save_settings compares the old and new load flags to decide
 * whether a reload is needed, stores and writes the record, and refreshes the settings page's
 * scale text. set_last_files prepares the remembered file list for the record.
 */
#include "quarn-app/settings_save.hpp"

#include <utility>

#include "quarn-app/settings_file.hpp"
#include "quarn-utils/utf8.hpp"

namespace quarn {

bool load_settings_change_listing(std::uint32_t before, std::uint32_t after) {
    // A listing changes when LOAD_KINDS, LOAD_SPARE or RAW_FILES_ONLY bits flip, or when raw files
    // go from none to some or back; swapping one ANY_RAW_FILES bit for another does not count.
    const std::uint32_t changed = before ^ after;
    const bool raw_before = (before & ANY_RAW_FILES) != 0;
    const bool raw_after = (after & ANY_RAW_FILES) != 0;
    return (changed & (LOAD_KINDS | LOAD_SPARE | RAW_FILES_ONLY)) != 0 || raw_before != raw_after;
}

Task save_settings(SettingsViewState& view, AppDescription& description, Settings settings) {
    // Once pending, the flag stays set, so two edits that undo each other still leave a reload
    // pending. The comparison must run before the record is replaced.
    if (!description.reload_pending) {
        description.reload_pending =
            load_settings_change_listing(description.current_settings.load_settings, settings.load_settings);
    }
    description.current_settings = std::move(settings);
    write_settings_file(description.config_folder, description.short_name, description.current_settings);
    const auto& scale = description.current_settings.custom_scale;
    view.pending_custom_scale = scale ? std::optional(custom_scale_text(*scale)) : std::nullopt;
    return {
        Message{message::PreviewHost{main_window::Content{component::Preview{preview_message::SettingsChanged{}}}}}};
}

void set_last_files(Settings& settings, std::optional<std::vector<std::filesystem::path>> files) {
    if (!files || files->empty()) {
        settings.last_files.reset();
        return;
    }
    for (auto& file : *files) {
        file = std::filesystem::path(to_valid_utf8(file.string()));
    }
    settings.last_files = std::move(files);
}

}  // namespace quarn
