// Skeleton resources: the game keeps every character rig as a "skeleton" archive entry. Skeleton
// assets are catalogued but never listed; model, animation and geist readers load them by id, or
// parse skeleton data they have read themselves (a character model may embed one).
//
// read_skeleton builds the bones with their local and world transforms and adds the constraints of
// the "hybrid" helper bones towards the bones that drive them. The data's inverse-kinematics
// information is not read: the skeleton's handle list stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn-model/skeleton.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"

namespace ombrel {

// Field offsets of the skeleton header, counted from the first byte of the data. The transform
// tables start 4 bytes behind the transform base, the parent table 4 bytes behind the parent
// base, the names 4 bytes plus the name shift (name_table_shift) behind the name base.
namespace skeleton_layout {
inline constexpr std::uint64_t HAS_BONES = 0;          // u32, 0: no bones
inline constexpr std::uint64_t NAME_BASE = 4;          // u32
inline constexpr std::uint64_t TRANSFORM_BASE = 12;    // u32
inline constexpr std::uint64_t SIGNATURE = 16;         // u64
inline constexpr std::uint64_t BONE_COUNT = 28;        // u16
inline constexpr std::uint64_t NAME_SHIFT_COUNT = 30;  // u16
inline constexpr std::uint64_t PARENT_BASE = 36;       // u16
inline constexpr std::uint64_t TABLE_LEAD = 4;         // bytes between a base and its table
}  // namespace skeleton_layout

// The per-bone tables hold this many entries: the bone count rounded up to a multiple of 8, as a
// 16-bit value (so 0 for counts above 65528, which the reader refuses).
std::uint16_t skeleton_table_size(std::uint16_t bone_count);
// Where the names start behind the name base's table lead: 4 × count rounded up to 32, 16 bits.
std::uint32_t skeleton_name_shift(std::uint16_t name_shift_count);

struct LoadedSkeleton {
    quarn::Skeleton skeleton;
    std::uint64_t signature = 0;  // two 32-bit words, low word first; 0 for an empty skeleton
};

// A skeleton from the data at the cursor's position 0: bones in index order with lower-cased
// names (an empty name gives an unnamed bone), world transforms computed, hybrid constraints
// added. A first word of 0 gives an empty skeleton and signature 0.
// Errors: Io "failed to fill whole buffer" for data too short for a field, table or name, and
// likewise for a bone count above 65528 or a parent index at or beyond the bone count (tables that
// cannot hold what they claim); Io invalid data for a name that is not UTF-8.
ReadResult<LoadedSkeleton> read_skeleton(quarn::ByteCursor& cursor);

// The entry's data through ResourceLocation::read_data (its errors pass through), then
// read_skeleton.
ReadResult<LoadedSkeleton> load_skeleton(const ResourceLocation& location);

// One row of the hybrid bone table: the helper bone, the bone that drives it, and the constraint
// between them.
struct HybridBoneRow {
    std::string_view bone;
    std::string_view driver;
    quarn::ConstraintKind kind;
    std::uint8_t offset;    // the ConstraintOffset's stored value; the game's rows use 0, none
    std::string_view axes;  // "x", "y", "z" anywhere in it skip that axis
};

extern const std::array<HybridBoneRow, 30> HYBRID_BONE_TABLE;

// Appends one constraint from the first bone named `bone` to the first bone named `driver` (exact,
// byte-for-byte names; unnamed bones never match), with weight 1. Adds nothing when either bone is
// missing. Offsets 1 to 3 carry zero values; others are taken as none.
void add_hybrid_constraint(quarn::Skeleton& skeleton, std::optional<std::string> name, quarn::ConstraintKind kind,
                           std::string_view bone, std::string_view driver, std::uint8_t offset, std::string_view axes);

}  // namespace ombrel
