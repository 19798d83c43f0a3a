// ExportContext: what every export step receives from its export job: the run's settings, handles
// of the catalogue's shared stores and the run's queue of further assets.
// The readers the steps call get a ReadContext over the table the job holds instead, so they
// never reach the catalogue's locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "quarn-app/core/export_queue.hpp"
#include "quarn-app/core/settings.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/export/export_error.hpp"

namespace ombrel {

using quarn::ExportQueue;

// Told of a part of an asset that could not be written while the asset itself still counts as
// exported (a model's texture image): the part's entry name and why.
using PartFailureNote = std::function<void(std::string_view entry_name, const ExportError& error)>;

struct ExportContext {
    quarn::Settings settings;            // the snapshot the job was started with
    Catalogue catalogue;                 // handles of the same shared stores
    std::shared_ptr<ExportQueue> queue;  // null outside an export run
    PartFailureNote note_part_failure;   // empty: such failures pass unsaid
};

// The one way an ExportContext is made.
ExportContext make_export_context(const Catalogue& catalogue, quarn::Settings settings,
                                  std::shared_ptr<ExportQueue> queue = nullptr);

// Where a material's images go and whether they are written. No folder leaves the choice to the
// settings; with export_textures clear nothing is written or created.
struct TextureExportTarget {
    std::optional<std::filesystem::path> folder{};
    bool export_textures = false;
};

// The root of every export: the settings' output folder when set, else the default one.
std::filesystem::path output_root(const quarn::Settings& settings);

}  // namespace ombrel
