// Entity placement: where the world-entities export puts an entity's model. The values live in the
// entity's "edit" block of a parsed entities file, under "spawnPosition", "spawnOrientation" (a
// 3x3 matrix of row blocks "mat[0]" to "mat[2]") and "spawnScale". Anything missing or of the
// wrong kind gives a default, so an entity is always placed: none of these fails.
//
// Lookups take the first item with a key (exact, case-sensitive); a later item with the same key
// is never consulted. Integers and floats are numbers; text, NULL and booleans are not.
#pragma once

#include <string_view>

#include "quarn-model/math.hpp"
#include "src/readers/decl.hpp"

namespace ombrel {

// x, y and z of the "spawnPosition" block of the item's block; each missing component is 0.
quarn::Vector3 read_spawn_position(const DeclItem& item);

// x, y and z of the "spawnScale" block of the item's block; each missing component is 1.
quarn::Vector3 read_spawn_scale(const DeclItem& item);

// The rotation of the "spawnOrientation" matrix: rows normalised, a mirrored basis turned
// right-handed by negating row 0, then converted without normalising the result again. The
// identity (0, 0, 0, 1) when there is no matrix.
quarn::Quaternion read_spawn_orientation(const DeclItem& item);

// One row of the orientation matrix: x, y and z of the block under `key` in the item's block,
// each missing component taken from `fallback`; the whole fallback when there is no such block.
quarn::Vector3 read_decl_vector3(const DeclItem& item, std::string_view key, quarn::Vector3 fallback);

}  // namespace ombrel
