// The reader and the count probe of the game's "basemodel" resources: skinned models on a
// skeleton that is a separate
// Skeleton asset, named in the resource. Vertices carry four bone weights whose bone bytes go
// through the resource's bone remap table, one or two UV layers, and meshes may carry blend
// shapes whose sparse position deltas live in the geometry block.
//
// Only the first level of detail is decoded; the lower ones and the resource's other blocks are
// stepped over. A resource whose geometry is not in the stream database is not read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quarn-model/model.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/models/model_counts.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// The bone remap table from the resource's remap values: all entries 0, then for k in order the
// entry numbered by value k is set to k (a later equal value wins).
// Errors: Unsupported for a value that is not below the number of values.
ReadResult<std::vector<std::uint16_t>> bone_remap_table(std::span<const std::uint16_t> values);

// The counts of a "basemodel" resource at the cursor: its meshes and the entries of its remap table
// as bones. Only the fields before the mesh entries are read.
// Errors: Io "failed to fill whole buffer" for data cut short; the names' sized-string errors
// (short data, invalid UTF-8).
ReadResult<ModelCounts> read_base_model_counts(quarn::ByteCursor& cursor);

// Reads a "basemodel" resource.
// Errors: those of the entry read, of load_skeleton and of the geometry block's stream database
// read; Unsupported for a skeleton name that names no Skeleton asset, a non-zero word before a
// mesh record, geometry outside the stream database, or a remap value or bone index (bone byte +
// the mesh's bone base) past the remap table, and naming the bound for blend shapes that read more
// mask records and deltas than the geometry block holds, as shapes that name the same ones again
// and again would; Io "failed to fill whole buffer" for data cut short
// (also a face naming a vertex the mesh does not have); Io invalid seek for overflowing sizes.
// A material that is not found is not an error: "not_found" stands in.
ReadResult<quarn::Model> read_base_model(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
