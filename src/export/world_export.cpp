/*
 * Builds kelp world scenes, either from a world's static instance records or from the model
 * components of an entities file, and writes them out. Both readers look up each model name in the
 * asset table by its lower-cased hash. They queue each Model asset they find through
 * reference_model, and add an instance whose path names that model's kelp file below "models".
 * write_scene then stores the relative path to "models", scales positions when auto_scale is on,
 * and saves the scene. The first reference_model error stops the whole scene, so nothing is
 * written.
 */
#include "src/export/world_export.hpp"

#include <optional>
#include <vector>

#include "quarn-utils/paths.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/export/output_paths.hpp"
#include "src/export/queue_export.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/static_instances.hpp"
#include "src/readers/world_entities.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The scale models are exported at when the settings give none: positions follow it so the placed
// models line up with their files.
constexpr float DEFAULT_WORLD_SCALE = 100.0f;

const Asset* find_asset(const AssetTable& assets, std::string_view name) {
    // The name is matched by its lower-cased hash, so names that differ only in case find the same
    // asset.
    const auto found = assets.find(lowercase_name_hash(name));
    return found == assets.end() ? nullptr : &found->second;
}

// Queues the model and makes the instance's model path: its kelp file relative to "models".
std::expected<std::string, ExportError> reference_model(const ExportContext& context, const ModelRecord& model) {
    // The model is queued before its path is checked, so a model whose name has no file name is
    // still queued even though this scene then fails.
    queue_export(context.queue, model.location.name);
    auto path = model_reference_path(model);
    if (!path) return std::unexpected(path.error());
    // std::filesystem replaces only the text after the last dot of the final component. Example:
    // "props/barrel" becomes "props/barrel.kelp". The generic string always uses forward slashes.
    return path->replace_extension("kelp").generic_string();
}

// Writes the scene into its category folder by the name path (the sanitised name of the world).
AssetExportResult write_scene(const ExportContext& context, const fs::path& name_path, quarn::WorldScene scene,
                              float default_scale) {
    // stem drops the last extension of the name's final component. A name left with no stem is
    // refused before anything is written.
    const fs::path file_name = name_path.stem();
    if (file_name.empty()) return std::unexpected(ExportError(ExportError::InvalidName{}));

    const fs::path root = output_root(context.settings);
    const fs::path folder = root / world_category_folder(scene.category) / name_path.parent_path();

    // Stores the relative path between root/models and the scene's folder when
    // quarn::relative_path returns one. Otherwise the scene keeps its own default.
    if (const auto models = quarn::relative_path(root / "models", folder)) {
        scene.models_relative_path = models->generic_string();
    }
    // Only positions are scaled; rotations and instance scales stay as read. Example: with factor
    // 100, position (1, 2, 0.5) becomes (100, 200, 50).
    if (context.settings.auto_scale) {
        const float factor = context.settings.custom_scale.value_or(default_scale);
        for (auto& instance : scene.instances) {
            instance.position = {instance.position.x * factor, instance.position.y * factor,
                                 instance.position.z * factor};
        }
    }
    if (auto saved = scene.save(folder / file_name); !saved) return std::unexpected(saved.error());
    return {};
}

}  // namespace

std::string_view world_category_folder(quarn::WorldCategory category) {
    switch (category) {
        case quarn::WorldCategory::Worlds: return "worlds";
        case quarn::WorldCategory::WorldEntities: return "world_entities";
        case quarn::WorldCategory::WorldPrefabs: return "world_prefabs";
    }
    // Reached only for a value outside the three listed categories.
    return "worlds";
}

std::expected<fs::path, ExportError> model_reference_path(const ModelRecord& model) {
    const fs::path name_path = quarn::sanitize_path(model_display_name(model));
    const fs::path file_name = name_path.filename();
    if (file_name.empty()) return std::unexpected(ExportError::InvalidName{});
    const fs::path parent = name_path.parent_path();
    // Follows model_folder. A name with folders keeps them, and a bare name gets a folder named
    // after its stem. Example: "barrel" gives "barrel/barrel".
    return (parent.empty() ? name_path.stem() : parent) / file_name;
}

AssetExportResult export_world_asset(const ExportContext& context, const Asset& world, const AssetTable& assets) {
    auto data = world.location().read_data(WORLD_ENTRY);
    if (!data) return std::unexpected(data.error());
    auto instances = read_static_instances(*data);
    if (!instances) return std::unexpected(instances.error());

    quarn::WorldScene scene;
    scene.category = quarn::WorldCategory::Worlds;
    scene.instances.reserve(instances->records.size());
    // Levels place few models many times: each model name is looked up, queued and given its
    // path once, when a record first names it.
    const auto& names = instances->model_names;
    // looked_up marks each name once it has been tried, even when the lookup found nothing, so a
    // missing model is never searched twice. Its model_paths slot stays empty, and its records are
    // skipped below.
    std::vector<bool> looked_up(names.size());
    std::vector<std::optional<std::string>> model_paths(names.size());
    for (std::size_t i = 0; i < instances->records.size(); ++i) {
        const StaticInstanceRecord& record = instances->records[i];
        // An index past the model names names no model: the record is left out like an unknown one.
        const std::size_t index = record.model_index;
        if (index >= names.size()) continue;
        if (!looked_up[index]) {
            looked_up[index] = true;
            const Asset* asset = find_asset(assets, names[index]);
            // A name that finds an asset of some other kind is treated like one that finds
            // nothing.
            if (const ModelRecord* model = asset ? asset->get<ModelRecord>() : nullptr) {
                auto model_path = reference_model(context, *model);
                // A path error for any one model ends the whole world export with no scene
                // written.
                if (!model_path) return std::unexpected(model_path.error());
                model_paths[index] = std::move(*model_path);
            }
        }
        if (!model_paths[index]) continue;
        scene.instances.push_back({.rotation = record.rotation_quaternion(),
                                   .model_path = *model_paths[index],
                                   .name = instances->instance_names[i],
                                   .position = record.position_vector(),
                                   .scale = record.scale_vector()});
    }
    // The entry name is passed on. export_world derives the display name and folders from it.
    return export_world(context, world.location().name, std::move(scene), DEFAULT_WORLD_SCALE);
}

AssetExportResult export_world_entities_asset(const ExportContext& context, const Asset& entities,
                                              const AssetTable& assets) {
    auto data = entities.location().read_data(WORLD_ENTITIES_ENTRY);
    if (!data) return std::unexpected(data.error());
    auto text = read_entities_text(*data);
    if (!text) return std::unexpected(text.error());
    auto blocks = parse_entities(*text);
    if (!blocks) return std::unexpected(blocks.error());

    quarn::WorldScene scene;
    scene.category = quarn::WorldCategory::WorldEntities;
    for (const EntityModel& entity : entity_models(*blocks)) {
        // The first name the catalogue holds decides, even when it is not a model.
        const Asset* asset = nullptr;
        for (const auto& candidate : entity_model_candidates(entity.model)) {
            // The assignment inside the condition keeps the asset found. If no candidate matches,
            // asset stays null.
            if ((asset = find_asset(assets, candidate))) break;
        }
        const ModelRecord* model = asset ? asset->get<ModelRecord>() : nullptr;
        // When the first name found is not a model, the entity is dropped and later candidates are
        // not tried.
        if (!model) continue;
        auto model_path = reference_model(context, *model);
        if (!model_path) return std::unexpected(model_path.error());
        scene.instances.push_back({.rotation = entity.orientation,
                                   .model_path = std::move(*model_path),
                                   .name = std::nullopt,
                                   .position = entity.position,
                                   .scale = entity.scale});
    }
    return export_world_entities(context, entities, std::move(scene), DEFAULT_WORLD_SCALE);
}

AssetExportResult export_world(const ExportContext& context, std::string_view name, quarn::WorldScene scene,
                               float default_scale) {
    // Unlike export_world_entities, the name goes through world_display_name before it is
    // sanitized.
    return write_scene(context, quarn::sanitize_path(world_display_name(name)), std::move(scene), default_scale);
}

AssetExportResult export_world_entities(const ExportContext& context, const Asset& entities, quarn::WorldScene scene,
                                        float default_scale) {
    // The asset's name up to its first "." becomes the name path of the scene.
    return write_scene(context, quarn::sanitize_path(asset_name_before_dot(entities.location().name)), std::move(scene),
                       default_scale);
}

}  // namespace ombrel
