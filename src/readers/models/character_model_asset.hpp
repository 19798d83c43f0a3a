// The reader and the count probe of the game's "deformmodel" resources: character models. They do
// not name their skeleton; the character's name chooses the rig from a built-in table of name
// prefixes, and bones the model brings along in an embedded skeleton are merged into that rig. The model's bone
// numbers go through the model's own list of bone names to the merged skeleton. Vertices carry
// four or seven bone weights and one or two UV layers; there are no blend shapes.
//
// Only the first level of detail is decoded; the lower ones and the model's other blocks are
// stepped over, and of several stream tables only the first is used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quarn-model/model.hpp"
#include "quarn-model/skeleton.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/catalogue/asset.hpp"
#include "src/catalogue/catalogue.hpp"
#include "src/readers/models/model_counts.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// One row of the rig table: characters whose name begins with the prefix use the Skeleton asset
// with that id.
struct CharacterRig {
    std::string_view prefix;
    std::uint64_t rig_id;
};

extern const std::array<CharacterRig, 73> CHARACTER_RIG_TABLE;

// The first row of CHARACTER_RIG_TABLE whose prefix begins the name (bytewise, case-sensitive),
// or none.
std::optional<std::size_t> find_character_rig(std::string_view name);

// The rig extended by the model skeleton's bones it lacks. A bone is left out when the result
// already has one of its name (an unnamed bone: when the result has any unnamed bone), and when
// its parent's name is not in the result (and with it its children); a root is appended as a
// root. Appended bones keep their transforms and flags and point at the first bone of their
// parent's name. World transforms are recomputed; the constraints are replaced by the hybrid
// bone constraints of the merged bones.
quarn::Skeleton merge_skeleton(const quarn::Skeleton& rig, const quarn::Skeleton& model);

// The counts of a "deformmodel" resource at the cursor: its meshes, and as bones the low 16 bits
// of its bone-name count, that many names being stepped over by their lengths alone. Only the
// fields before the mesh entries are read.
// Errors: Io "failed to fill whole buffer" for data cut short; the leading names' sized-string
// errors (short data, invalid UTF-8).
ReadResult<ModelCounts> read_deform_model_counts(quarn::ByteCursor& cursor);

// Reads a "deformmodel" resource.
// Errors: those of the entry read, of load_skeleton and read_skeleton (the embedded skeleton) and
// of the geometry block's stream database read; Unsupported for a name no rig row matches, a rig
// id that names no Skeleton asset, a mesh record not led by the byte 1, no stream table, a model
// bone name the skeleton lacks, weights per vertex other than 4 or 7, or a bone number past the
// model's bone names; Io "failed to fill whole buffer" for data cut short (also a face naming a
// vertex the mesh does not have); Io invalid seek for overflowing sizes. A material that is not
// found is not an error: "not_found" stands in.
ReadResult<quarn::Model> read_deform_model(const ReadContext& context, const ModelRecord& model);

}  // namespace ombrel
