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
inline constexpr std::uint64_t kHeadSize = 44;
inline constexpr std::size_t kLodCountAt = 12;
inline constexpr std::size_t kMeshCountAt = 16;
inline constexpr std::size_t kStreamedAt = 40;
inline constexpr std::int64_t kEntryGap = 8;  // behind a mesh entry's material name
inline constexpr std::uint64_t kMeshRecordSize = 88;
// Behind the mesh entries; the 12-byte gap only up to version 80, the A records shrink at 82.
inline constexpr std::uint32_t kLastVersionWithTrailingGap = 80;
inline constexpr std::int64_t kTrailingGap = 12;
inline constexpr std::uint32_t kLastVersionWithLongRecords = 81;
inline constexpr std::int64_t kLongRecordSize = 56;
inline constexpr std::int64_t kShortRecordSize = 36;
inline constexpr std::int64_t kBoundsRecordSize = 32;
inline constexpr std::int64_t kGapBeforeLodBytes = 4;
// The LOD blocks behind the first one start at this level.
inline constexpr std::uint32_t kFirstDiscardedLod = 4;
// Inline vertices: 32 bytes, or 40 with the UV moved forward when this layout flag is set.
inline constexpr std::uint16_t kWideVertexFlag = 2;
inline constexpr std::uint64_t kVertexSize = 32;
inline constexpr std::uint64_t kWideVertexSize = 40;
// Mesh records of version 76 keep their two counts 4 bytes later and have no second index set.
inline constexpr std::uint32_t kVersionWithShiftedCounts = 76;

// "mdbreakable": leading 24-byte records, the mesh count between two unread words, then entries
// of a name, 4 bytes and an 84-byte record whose first 72 bytes are a model mesh record's.
inline constexpr std::int64_t kBreakableLeadingRecordSize = 24;
inline constexpr std::int64_t kBreakableWordSize = 4;
inline constexpr std::int64_t kBreakableEntryGap = 4;
inline constexpr std::uint64_t kBreakableRecordSize = 84;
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
