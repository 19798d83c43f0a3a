/*
 * Dispatches one catalogue asset to the export step for its record kind. A single ReadContext is
 * built over the held table and shared by every step. with_error folds each step's own expected
 * result into AssetExportResult. The world steps already return that type and pass through
 * unchanged.
 */
#include "src/export/export_asset.hpp"

#include <optional>

#include "quarn-utils/overloaded.hpp"
#include "src/export/animation_export.hpp"
#include "src/export/geist_export.hpp"
#include "src/export/image_export.hpp"
#include "src/export/material_export.hpp"
#include "src/export/model_export.hpp"
#include "src/export/raw_file_export.hpp"
#include "src/export/world_export.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

namespace {

// Turns a step's expected<void, E> into AssetExportResult by moving the error into the variant, so
// E must be, or convert to, one of its alternatives.
template <class E>
AssetExportResult with_error(std::expected<void, E> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
}

}  // namespace

AssetExportResult export_asset(const Asset& asset, const AssetTable& assets, const ExportContext& context) {
    const auto read = make_read_context(assets, context.catalogue.stream_db);
    return std::visit(
        quarn::Overloaded{
            [&](const ImageRecord& image) {
                // No folder is passed, so the image lands under the output root's images folder.
                return with_error(export_image_asset(context, read, image, std::nullopt));
            },
            [&](const ModelRecord& model) { return with_error(export_model_asset(context, read, model)); },
            [&](const SkeletonRecord&) { return AssetExportResult{}; },
            [&](const MaterialRecord& material) { return with_error(export_material_asset(context, read, material)); },
            [&](const AnimationRecord&) { return with_error(export_animation_asset(context, read, asset)); },
            [&](const AnimationSetRecord& set) { return with_error(export_geist_asset(context, asset, set, assets)); },
            [&](const RawFileRecord& raw_file) { return with_error(export_raw_file_asset(context, raw_file)); },
            [&](const WorldRecord&) { return export_world_asset(context, asset, assets); },
            [&](const WorldEntitiesRecord&) { return export_world_entities_asset(context, asset, assets); },
        },
        asset.record);
}

}  // namespace ombrel
