// Settings: the persistent record of the user's choices. The shell keeps the current record and
// gives every background job its own copy; the catalogue reads `load_settings` to decide which
// asset kinds a load catalogues and lists, and the exports read the output choices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "quarn-app/core/load_bits.hpp"
#include "quarn-texture/image_file_type.hpp"
#include "quarn-utils/executable_folder.hpp"
#include "quarn-viewport/preview_controls.hpp"

namespace quarn {

// How normal maps are converted on export.
enum class ImageNormalMapProcessing : std::uint8_t { None = 0, OpenGl = 1, DirectX = 2 };

// Where the textures of an exported model go.
enum class ModelMaterialProcessing : std::uint8_t { Skip = 0, InModelFolder = 1, InMaterialFolder = 2 };

// The defaults below are the record a first start (or an unreadable settings file) gets.
struct Settings {
    std::uint32_t version = 1;                            // stored and written back, never interpreted
    std::uint32_t load_settings = DEFAULT_LOAD_SETTINGS;  // load_bits.hpp
    std::uint32_t model_settings = 0x20;                  // kelp alone
    ModelMaterialProcessing model_material_processing = ModelMaterialProcessing::InModelFolder;
    std::uint32_t anim_settings = 2;  // 0x02: kelp animation files
    std::uint32_t audio_settings = 1;
    ImageFileType image_file_type = ImageFileType::Png;
    ImageNormalMapProcessing image_normal_map_processing = ImageNormalMapProcessing::OpenGl;
    std::optional<std::filesystem::path> output_directory;  // none: the default export folder
    PreviewControls preview_controls = PreviewControls::Maya;
    bool preview_overlay = true;
    bool auto_scale = true;
    std::uint32_t far_clip = 10000;
    bool preview_window = false;
    std::optional<float> custom_scale;  // none: each export's built-in scale
    std::optional<std::vector<std::filesystem::path>> last_files;
    std::uint32_t volume = 30;
    bool anim_bake = false;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The export folder while the settings name none: "exported_files" beside the running program
// ("./exported_files" when its folder is unknown). Computed once; not created.
inline const std::filesystem::path& default_output_directory() {
    static const std::filesystem::path folder = [] {
        const auto base = executable_folder();
        return (base.empty() ? std::filesystem::path(".") : base) / "exported_files";
    }();
    return folder;
}

}  // namespace quarn
