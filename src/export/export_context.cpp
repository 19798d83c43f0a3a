/*
 * Builds the ExportContext for a job and resolves where exports are rooted.
 */
#include "src/export/export_context.hpp"

#include <utility>

namespace ombrel {

ExportContext make_export_context(const Catalogue& catalogue, quarn::Settings settings,
                                  std::shared_ptr<ExportQueue> queue) {
    // note_part_failure starts empty, so part failures go unreported until a caller sets it.
    return ExportContext{
        .settings = std::move(settings),
        .catalogue = catalogue,
        .queue = std::move(queue),
        .note_part_failure = {},
    };
}

std::filesystem::path output_root(const quarn::Settings& settings) {
    return settings.output_directory ? *settings.output_directory : quarn::default_output_directory();
}

}  // namespace ombrel
