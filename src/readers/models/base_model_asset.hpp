// The reader of the game's "basemodel" resources: skinned models on a skeleton that is a separate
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
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

namespace base_model_layout {
inline constexpr std::int64_t GAP_BEFORE_REMAP = 25;  // behind the four names
inline constexpr std::int64_t GAP_BEHIND_REMAP = 24;
inline constexpr std::int64_t GAP_BEFORE_BONE_BASE = 9;
inline constexpr std::int64_t GAP_BEFORE_MARKER = 12;
inline constexpr std::uint64_t MESH_RECORD_SIZE = 72;
inline constexpr std::int64_t ENTRY_TAIL = 4;
inline constexpr std::int64_t NAMED_BLOCK_TAIL = 12;  // behind each sized block of item 11
// Mesh record fields.
inline constexpr std::size_t VERTEX_COUNT_AT = 0;
inline constexpr std::size_t FACE_COUNT_AT = 4;
inline constexpr std::size_t POSITION_BIAS_AT = 32;  // x, y, z
inline constexpr std::size_t POSITION_SCALE_AT = 44;
inline constexpr std::size_t UV_BIAS_AT = 48;  // u, v
inline constexpr std::size_t UV_SCALE_AT = 56;
// Blend-shape data: the first extension record of the table locates it in the geometry block.
inline constexpr std::size_t MASK_BASE_AT = 4;         // u32 in the extension record
inline constexpr std::size_t DELTA_BASE_AT = 8;        // u32 in the extension record
inline constexpr std::uint64_t MASK_RECORD_SIZE = 16;  // u32 delta index, u64 mask, u32 wide flag
inline constexpr std::uint64_t DELTA_STEP = 16;        // indices count 16-byte units
inline constexpr std::uint64_t DELTA_SIZE = 8;         // three halves, 2 bytes
inline constexpr std::uint64_t WIDE_DELTA_SIZE = 16;   // three halves, 10 bytes
inline constexpr std::uint64_t VERTICES_PER_MASK = 64;
}  // namespace base_model_layout

// The bone remap table from the resource's remap values: all entries 0, then for k in order the
// entry numbered by value k is set to k (a later equal value wins).
// Errors: Unsupported for a value that is not below the number of values.
ReadResult<std::vector<std::uint16_t>> bone_remap_table(std::span<const std::uint16_t> values);

// Reads a "basemodel" resource.
// Errors: those of the entry read, of load_skeleton and of the geometry block's stream database
// read; Unsupported for a skeleton name that names no Skeleton asset, a non-zero word before a
// mesh record, geometry outside the stream database, or a remap value or bone index (bone byte +
// the mesh's bone base) past the remap table; Io "failed to fill whole buffer" for data cut short
// (also a face naming a vertex the mesh does not have); Io invalid seek for overflowing sizes.
// A material that is not found is not an error: "not_found" stands in.
ReadResult<quarn::Model> read_base_model(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
