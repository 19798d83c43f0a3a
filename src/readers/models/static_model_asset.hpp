// The readers of the game's static models: "model" (a mesh list with levels of detail, its
// vertices inline in the resource or in one geometry block of the stream database) and
// "mdbreakable" (a breakable object's pieces, always streamed). Both give a Model with an empty
// skeleton, one mesh per record that has geometry and one material per mesh entry, looked up by
// name in the asset table.
//
// Only the first level of detail is decoded; the lower ones are stepped over, and so are the
// resource's collision and bounds blocks.
#pragma once

#include <optional>

#include "quarn-model/model.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

namespace static_model_layout {
// "model" head: L at 12, M at 16, the streamed flag at 40.
inline constexpr std::uint64_t HEAD_SIZE = 44;
inline constexpr std::size_t LOD_COUNT_AT = 12;
inline constexpr std::size_t MESH_COUNT_AT = 16;
inline constexpr std::size_t STREAMED_AT = 40;
inline constexpr std::int64_t ENTRY_GAP = 8;  // behind a mesh entry's material name
inline constexpr std::uint64_t MESH_RECORD_SIZE = 88;
// Behind the mesh entries; the 12-byte gap only up to version 80, the A records shrink at 82.
inline constexpr std::uint32_t LAST_VERSION_WITH_TRAILING_GAP = 80;
inline constexpr std::int64_t TRAILING_GAP = 12;
inline constexpr std::uint32_t LAST_VERSION_WITH_LONG_RECORDS = 81;
inline constexpr std::int64_t LONG_RECORD_SIZE = 56;
inline constexpr std::int64_t SHORT_RECORD_SIZE = 36;
inline constexpr std::int64_t BOUNDS_RECORD_SIZE = 32;
inline constexpr std::int64_t GAP_BEFORE_LOD_BYTES = 4;
// The LOD blocks behind the first one start at this level.
inline constexpr std::uint32_t FIRST_DISCARDED_LOD = 4;
// Inline vertices: 32 bytes, or 40 with the UV moved forward when this layout flag is set.
inline constexpr std::uint16_t WIDE_VERTEX_FLAG = 2;
inline constexpr std::uint64_t VERTEX_SIZE = 32;
inline constexpr std::uint64_t WIDE_VERTEX_SIZE = 40;
// Mesh records of version 76 keep their two counts 4 bytes later and have no second index set.
inline constexpr std::uint32_t VERSION_WITH_SHIFTED_COUNTS = 76;

// "mdbreakable": leading 24-byte records, the mesh count between two unread words, then entries
// of a name, 4 bytes and an 84-byte record whose first 72 bytes are a model mesh record's.
inline constexpr std::int64_t BREAKABLE_LEADING_RECORD_SIZE = 24;
inline constexpr std::int64_t BREAKABLE_WORD_SIZE = 4;
inline constexpr std::int64_t BREAKABLE_ENTRY_GAP = 4;
inline constexpr std::uint64_t BREAKABLE_RECORD_SIZE = 84;
}  // namespace static_model_layout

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
