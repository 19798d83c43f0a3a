// The reader and the count probe of the game's "hair" resources: strands of particles
// (poly-lines) with one hair material, all inside the archive entry (never in the stream
// database).
//
// Not read: the per-particle and per-strand data behind the particles (the preview and the
// writers use positions only) and every material name after the first.
#pragma once

#include <optional>

#include "quarn-model/material.hpp"
#include "quarn-model/model.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/models/model_counts.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The counts of a "hair" resource at the cursor: always one mesh and no bones, once its head is
// whole. Errors: Io "failed to fill whole buffer" when the head is cut short.
ReadResult<ModelCounts> read_hair_model_counts(quarn::ByteCursor& cursor);

// Reads a "hair" resource into a Model with one Hair and at most one material (the first name's
// hair material, "not_found" when the catalogue has no such Material asset).
// Errors: those of the entry read; Io "failed to fill whole buffer" for data cut short; Io
// invalid data for a name that is not UTF-8; Unsupported for strand ends that decrease or pass
// the particle count.
ReadResult<quarn::Model> read_hair_model(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
