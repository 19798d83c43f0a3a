// The catalogue probe of model entries ("model", "basemodel", "deformmodel", "hair",
// "mdbreakable"): fills a model's row at load time with its mesh and bone counts, read from the
// first fields of the resource. It never looks at geometry, materials or the stream database.
// The kind it records chooses the model's reader later.
#pragma once

#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

// The Model part of the catalogue record with the location moved in and the kind as passed.
// Status Placeholder when the model has neither meshes nor bones, else Loaded.
// Errors: those of the entry read; Io "failed to fill whole buffer" for data too short for a field;
// the sized-string errors of the base and deform layouts (short data, invalid UTF-8).
ReadResult<ModelRecord> probe_model(ResourceLocation location, ModelResourceKind kind);

}  // namespace ombrel
