// A Model asset by its resource kind ("model", "basemodel", "deformmodel", "hair",
// "mdbreakable"): the catalogue probe that fills a model's row at load time with its mesh and
// bone counts, and the reader the preview and the export use. Each kind's layout, count reading
// and reader live in the kind's own file; this file only picks them by the kind.
#pragma once

#include "quarn-model/model.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The Model part of the catalogue record with the location moved in and the kind as passed,
// from the first fields of the resource; it never looks at geometry, materials or the stream
// database. Status Placeholder when the model has neither meshes nor bones, else Loaded.
// Errors: those of the entry read; Io "failed to fill whole buffer" for data too short for a field;
// the sized-string errors of the base and deform layouts (short data, invalid UTF-8).
ReadResult<ModelRecord> probe_model(ResourceLocation location, ModelResourceKind kind);
// The same from the entry's data read beforehand (what location.read_data() gives), so the game
// loading can read the data of many entries at once.
ReadResult<ModelRecord> probe_model(ResourceLocation location, quarn::ByteCursor data, ModelResourceKind kind);

// Reads the model with the reader its resource kind names; errors as that reader's.
ReadResult<quarn::Model> read_model_asset(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
