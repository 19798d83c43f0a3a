// ExportContext: what every asset reader receives, from an export job or from the asset preview
// (which builds one per request). Readers use its asset table for referenced assets and its
// stream database index for streamed payloads, and hand the whole context on to the export steps
// they call (material images, animations), which read the output choices from its Settings.
//
// The export targets below tell a reader where its outputs go. They are present only during an
// export; a preview passes none, and then nothing is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "quarn-app/message.hpp"
#include "quarn-app/settings.hpp"
#include "src/catalogue/catalogue.hpp"

namespace ombrel {

// The further assets of one export run: world exports add the ids of the models they reference,
// the run's scheduler drains it.
struct ExportQueue {
    std::mutex mutex;
    std::unordered_set<std::uint64_t> ids;
};

struct ExportContext {
    quarn::Settings settings;  // the snapshot the job was started with
    std::shared_ptr<RwLock<VisibleList>> visible_ids;
    std::shared_ptr<RwLock<SearchResult>> search_result;
    std::shared_ptr<RwLock<AssetTable>> assets;
    StreamDbCache stream_index;
    std::optional<quarn::MessageSender> progress;  // none: progress is not reported
    std::shared_ptr<ExportQueue> queue;            // null outside an export run
};

// The model being exported: the folder its files are written to. The model readers pass it on
// unchanged to the material step, which writes the textures beside it and makes the texture
// paths in the model files relative to it.
struct ModelExportTarget {
    std::filesystem::path folder;
};

// Where a material's images go and whether they are written. No folder leaves the choice to the
// settings; with export_textures clear nothing is written or created.
struct TextureExportTarget {
    std::optional<std::filesystem::path> folder{};
    bool export_textures = false;
};

// The folder that holds the running program, joined with "exported_files" ("./exported_files"
// when the program's path is unknown). Computed once per process; not created.
const std::filesystem::path& default_output_directory();

// The root of every export: the settings' output folder when set, else the default one.
std::filesystem::path output_root(const quarn::Settings& settings);

}  // namespace ombrel
