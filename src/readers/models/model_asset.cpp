/*
 * Dispatches model work by resource kind. readers_of maps each kind to a count reader and a full
 * reader, and both probe_model and read_model_asset go through it. Probing runs only the count
 * reader over the entry's bytes and turns the counts into a catalogue record. Reading first checks
 * the entry against the MODEL_ENTRY bound, then hands over to the full reader.
 */
#include "src/readers/models/model_asset.hpp"

#include "src/readers/entry_bounds.hpp"
#include "src/readers/models/base_model_asset.hpp"
#include "src/readers/models/character_model_asset.hpp"
#include "src/readers/models/hair_asset.hpp"
#include "src/readers/models/static_model_asset.hpp"

namespace ombrel {

namespace {

// What each kind's own file provides.
struct KindReaders {
    ReadResult<ModelCounts> (*counts)(quarn::ByteCursor&);
    ReadResult<quarn::Model> (*model)(const ReadContext&, const ModelRecord&);
};

KindReaders readers_of(ModelResourceKind kind) {
    switch (kind) {
        case ModelResourceKind::BaseModel: return {read_base_model_counts, read_base_model};
        case ModelResourceKind::DeformModel: return {read_deform_model_counts, read_deform_model};
        case ModelResourceKind::Hair: return {read_hair_model_counts, read_hair_model};
        case ModelResourceKind::Breakable: return {read_breakable_model_counts, read_breakable_model};
        // Model breaks out to the static readers below, as does any value outside the listed
        // enumerators.
        case ModelResourceKind::Model: break;
    }
    return {read_static_model_counts, read_model};
}

}  // namespace

ReadResult<ModelRecord> probe_model(ResourceLocation location, ModelResourceKind kind) {
    auto data = location.read_data();
    if (!data) return std::unexpected(data.error());
    return probe_model(std::move(location), std::move(*data), kind);
}

ReadResult<ModelRecord> probe_model(ResourceLocation location, quarn::ByteCursor data, ModelResourceKind kind) {
    auto counts = readers_of(kind).counts(data);
    if (!counts) return std::unexpected(counts.error());

    // Only a model with zero meshes and zero bones becomes a Placeholder; either count alone makes
    // it Loaded.
    const bool empty = counts->mesh_count == 0 && counts->bone_count == 0;
    return ModelRecord{
        .location = std::move(location),
        .status = empty ? AssetStatus::Placeholder : AssetStatus::Loaded,
        .mesh_count = counts->mesh_count,
        .bone_count = counts->bone_count,
        .resource_kind = kind,
    };
}

ReadResult<quarn::Model> read_model_asset(const ReadContext& context, const ModelRecord& model) {
    if (auto fits = model.location.check_bound(MODEL_ENTRY); !fits) return std::unexpected(fits.error());
    return readers_of(model.resource_kind).model(context, model);
}

}  // namespace ombrel
