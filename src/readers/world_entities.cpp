/*
 * Reads a world's entities text out of its compressed entry and rejects text that is not UTF-8. It
 * then picks, from the parsed declaration blocks, each component entity that names a render model.
 * entity_models goes from each "entity" block to its "entityDef" and checks the class. It then
 * follows RENDER_MODEL_PATH down to the model text, normalizes the lower-cased text and reads the
 * placement from the "edit" block. entity_model_candidates turns one normalized name into the
 * names to look it up under.
 */
#include "src/readers/world_entities.hpp"

#include <array>

#include "quarn-utils/unicode_case.hpp"
#include "quarn-utils/utf8.hpp"
#include "src/readers/compfile.hpp"
#include "src/readers/entity_placement.hpp"

namespace ombrel {
namespace {

constexpr std::string_view COMPONENT_ENTITY_CLASS = "idComponentEntity";
// From an entity's definition to the block that names its model.
constexpr std::array<std::string_view, 5> RENDER_MODEL_PATH = {"edit", "components", "item[5165463270223171527]",
                                                               "object", "renderModelInfo"};
constexpr std::array<std::string_view, 5> MODEL_EXTENSIONS = {"breakablemesh", "lwo", "bmodel", "md6mesh", "stsdk"};
constexpr std::string_view VERTEX_PAINT_EXTENSION = "vpaint";
constexpr std::string_view DEFINITION_PREFIX = "md6def/";
constexpr std::string_view MODELS_PREFIX = "models/";
constexpr std::string_view BREAKABLE_SUFFIX = "_breakable.idasset";

// The first item with the key, when its value is a block with at least one item.
const DeclItem* find_filled_block(const Decl& block, std::string_view key) {
    for (const DeclItem& item : block.items) {
        if (item.key != key) continue;
        const Decl* value = item.value.block();
        // Only the first item with the key is tried, so a later item with the same key is never
        // reached when the first is empty or not a block.
        return value && !value->items.empty() ? &item : nullptr;
    }
    return nullptr;
}

bool is_component_entity(const Decl& definition) {
    for (const DeclItem& item : definition.items) {
        if (item.key != "class") continue;
        // Only the first "class" item decides, and its value must be a string.
        const auto* text = std::get_if<DeclValue::String>(&item.value.kind);
        return text && text->text == COMPONENT_ENTITY_CLASS;
    }
    return false;
}

// The lower-cased model text of the render-model block under the definition; empty when none.
std::string render_model(const DeclItem& definition) {
    const DeclItem* item = &definition;
    for (const std::string_view key : RENDER_MODEL_PATH) {
        // Each step starts from an item that find_filled_block accepted, or from the definition
        // that entity_models already checked, so block() is a non-empty block here.
        item = find_filled_block(*item->value.block(), key);
        if (!item) return {};
    }
    const DeclItem* model = Decl::find_model(item->value);
    if (!model) return {};
    const auto* text = std::get_if<DeclValue::String>(&model->value.kind);
    return text ? quarn::to_lower(text->text) : std::string{};
}

// `text` with the extension of its last path component replaced ("." and the extension appended
// when it has none; a leading dot starts no extension).
std::string with_extension(std::string_view text, std::string_view extension) {
    // For "models/x.lwo" and "bmodel" the component starts at 7 and the dot is at 8, giving
    // "models/x.bmodel". For "a.b/c" the dot lies before the component, giving "a.b/c.bmodel". For
    // ".x" the dot is not past 0, giving ".x.bmodel".
    const std::size_t component = text.rfind('/') == std::string_view::npos ? 0 : text.rfind('/') + 1;
    const std::size_t dot = text.rfind('.');
    const std::size_t stem_end = dot != std::string_view::npos && dot > component ? dot : text.size();
    std::string result(text.substr(0, stem_end));
    result.append(".").append(extension);
    return result;
}

}  // namespace

ReadResult<std::string> read_entities_text(quarn::ByteCursor& data) {
    auto text = unpack_compfile_text(data, MAX_ENTITIES_TEXT_SIZE);
    // Errors from unpack_compfile_text pass through unchanged; the UTF-8 check runs only on text
    // it produced.
    if (text && !quarn::is_valid_utf8(*text)) return std::unexpected(quarn::IoError::invalid_data());
    return text;
}

std::vector<EntityModel> entity_models(const std::vector<Decl>& blocks) {
    std::vector<EntityModel> models;
    for (const Decl& block : blocks) {
        if (block.name != "entity" || block.items.empty()) continue;
        const DeclItem* definition = find_filled_block(block, "entityDef");
        // find_filled_block has already made sure the value is a non-empty block.
        if (!definition || !is_component_entity(*definition->value.block())) continue;
        std::string model = render_model(*definition);
        if (model.empty()) continue;
        // render_model found the "edit" block on its way.
        const DeclItem& edit = *find_filled_block(*definition->value.block(), "edit");
        models.push_back({.model = normalize_entity_model(std::move(model)),
                          .position = read_spawn_position(edit),
                          .orientation = read_spawn_orientation(edit),
                          .scale = read_spawn_scale(edit)});
    }
    return models;
}

std::string normalize_entity_model(std::string model) {
    // Only a leading prefix is replaced: "md6def/foo_breakable.idasset" becomes "models/foo".
    if (model.starts_with(DEFINITION_PREFIX)) model.replace(0, DEFINITION_PREFIX.size(), MODELS_PREFIX);
    if (model.ends_with(BREAKABLE_SUFFIX)) model.resize(model.size() - BREAKABLE_SUFFIX.size());
    return model;
}

std::vector<std::string> entity_model_candidates(std::string_view model) {
    std::vector<std::string> candidates{std::string(model)};
    for (const std::string_view extension : MODEL_EXTENSIONS) {
        candidates.push_back(with_extension(model, extension));
        if (extension == "lwo") {
            // back() is the ".lwo" name just added, so "models/foo" gives
            // "models/foo.lwo$vpaint=vpaint/models/foo.vpaint". That makes seven candidates in
            // all.
            candidates.push_back(candidates.back() + "$vpaint=vpaint/" + with_extension(model, VERTEX_PAINT_EXTENSION));
        }
    }
    return candidates;
}

}  // namespace ombrel
