// The readers and the count probes of the game's static models: "model" (a mesh list with levels
// of detail, its vertices inline in the resource or in one geometry block of the stream database)
// and "mdbreakable" (a breakable object's pieces, always streamed). Both give a Model with an empty
// skeleton, one mesh per record that has geometry and one material per mesh entry, looked up by
// name in the asset table.
//
// Only the first level of detail is decoded; the lower ones are stepped over, and so are the
// resource's collision and bounds blocks.
#pragma once

#include <optional>

#include "quarn-model/model.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/models/model_counts.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The counts of a "model" resource at the cursor: the mesh count of its head, which must be
// whole; no bones. Errors: Io "failed to fill whole buffer" when the head is cut short.
ReadResult<ModelCounts> read_static_model_counts(quarn::ByteCursor& cursor);

// The counts of an "mdbreakable" resource at the cursor: its mesh count; no bones.
// Errors: Io "failed to fill whole buffer" for data cut short.
ReadResult<ModelCounts> read_breakable_model_counts(quarn::ByteCursor& cursor);

// Reads a "model" resource.
// Errors: those of the entry read and of the geometry block's stream database read (StreamMissing
// for an absent block); Io "failed to fill whole buffer" for data cut short (a streamed model with
// fewer than four levels of detail runs to the end of its data); Io "invalid seek to a negative
// or overflowing position"; Unsupported for a non-zero word before a mesh record or a mesh whose
// layout no stream table has. A material that is not found is not an error: "not_found" stands in.
ReadResult<quarn::Model> read_model(const ReadContext& context, const ModelRecord& model);

// Reads an "mdbreakable" resource; errors as read_model.
ReadResult<quarn::Model> read_breakable_model(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
