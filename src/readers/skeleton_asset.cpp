/*
 * Turns skeleton data into a quarn::Skeleton of bones plus the constraints of the hybrid helper
 * bones. read_skeleton checks the leading word, then read_header reads each header field from its
 * fixed offset. The header's bases locate the transform tables, the parent table and the name
 * list, which are sought and read in that order. Bones are then built in index order, their world
 * transforms computed, and each HYBRID_BONE_TABLE row passed to add_hybrid_constraint, which finds
 * both bones by name through first_bone_named. load_skeleton only fetches the entry's data and
 * hands it to read_skeleton.
 */
#include "src/readers/skeleton_asset.hpp"

#include <type_traits>
#include <utility>
#include <vector>

#include "quarn-utils/cursor_steps.hpp"
#include "quarn-utils/unicode_case.hpp"
#include "src/readers/entry_bounds.hpp"

namespace ombrel {

namespace {

using quarn::ConstraintKind;
using quarn::IoError;
using quarn::SeekFrom;

// Bone counts whose rounded table size still fits 16 bits.
constexpr std::uint16_t MAX_BONE_COUNT = 65528;

// Values exactly as stored at the skeleton_layout offsets; the three bases are positions to which
// TABLE_LEAD is still added before seeking.
struct SkeletonHeader {
    std::uint32_t name_base = 0;
    std::uint32_t transform_base = 0;
    std::uint64_t signature = 0;
    std::uint16_t bone_count = 0;
    std::uint16_t name_shift_count = 0;
    std::uint16_t parent_base = 0;
};

// Seeks to an absolute position in the data and reads one value there; a T other than u16 or u32
// falls to the u64 read.
template <class T>
quarn::IoResult<T> read_at(quarn::ByteCursor& cursor, std::uint64_t at) {
    if (auto moved = quarn::seek_to(cursor, at); !moved) return std::unexpected(moved.error());
    if constexpr (std::is_same_v<T, std::uint16_t>)
        return cursor.read_u16();
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return cursor.read_u32();
    else
        return cursor.read_u64();
}

// Every field gets its own absolute seek, so the read order does not matter; the first failed seek
// or read ends the header with that error.
ReadResult<SkeletonHeader> read_header(quarn::ByteCursor& cursor) {
    namespace layout = skeleton_layout;
    auto name_base = read_at<std::uint32_t>(cursor, layout::NAME_BASE);
    if (!name_base) return std::unexpected(name_base.error());
    auto transform_base = read_at<std::uint32_t>(cursor, layout::TRANSFORM_BASE);
    if (!transform_base) return std::unexpected(transform_base.error());
    auto signature = read_at<std::uint64_t>(cursor, layout::SIGNATURE);
    if (!signature) return std::unexpected(signature.error());
    auto bone_count = read_at<std::uint16_t>(cursor, layout::BONE_COUNT);
    if (!bone_count) return std::unexpected(bone_count.error());
    auto name_shift_count = read_at<std::uint16_t>(cursor, layout::NAME_SHIFT_COUNT);
    if (!name_shift_count) return std::unexpected(name_shift_count.error());
    auto parent_base = read_at<std::uint16_t>(cursor, layout::PARENT_BASE);
    if (!parent_base) return std::unexpected(parent_base.error());
    return SkeletonHeader{*name_base, *transform_base, *signature, *bone_count, *name_shift_count, *parent_base};
}

// Stored values 1, 2 and 3 give a default-made MaintainOffset, Vector3 and Quaternion; 0 and every
// other value give NoOffset.
quarn::ConstraintOffset constraint_offset(std::uint8_t value) {
    switch (value) {
        case 1: return quarn::MaintainOffset{};
        case 2: return quarn::Vector3{};
        case 3: return quarn::Quaternion{};
        default: return quarn::NoOffset{};
    }
}

// Linear scan from index 0, so with duplicate names the lowest index wins.
std::optional<std::uint64_t> first_bone_named(const quarn::Skeleton& skeleton, std::string_view name) {
    for (std::uint64_t i = 0; i < skeleton.bones.size(); ++i) {
        if (skeleton.bones[i].name == name) return i;
    }
    return std::nullopt;
}

}  // namespace

// The game's helper bones and their drivers. The knees get a point and then an orient constraint.
const std::array<HybridBoneRow, 30> HYBRID_BONE_TABLE{{
    {"leftarmroll_01_hybrid", "leftarmroll", ConstraintKind::Orient, 0, ""},
    {"leftarmroll_02_hybrid", "leftarmroll", ConstraintKind::Orient, 0, ""},
    {"leftarmroll_03_hybrid", "leftarmroll", ConstraintKind::Orient, 0, ""},
    {"rightarmroll_01_hybrid", "rightarmroll", ConstraintKind::Orient, 0, ""},
    {"rightarmroll_02_hybrid", "rightarmroll", ConstraintKind::Orient, 0, ""},
    {"rightarmroll_03_hybrid", "rightarmroll", ConstraintKind::Orient, 0, ""},
    {"leftforearmroll_01_hybrid", "leftforearmroll2", ConstraintKind::Orient, 0, ""},
    {"leftforearmroll_02_hybrid", "leftforearmroll1", ConstraintKind::Orient, 0, ""},
    {"leftforearmroll_03_hybrid", "leftforearmroll", ConstraintKind::Orient, 0, ""},
    {"rightforearmroll_01_hybrid", "rightforearmroll2", ConstraintKind::Orient, 0, ""},
    {"rightforearmroll_02_hybrid", "rightforearmroll1", ConstraintKind::Orient, 0, ""},
    {"rightforearmroll_03_hybrid", "rightforearmroll", ConstraintKind::Orient, 0, ""},
    {"leftuplegroll_hybrid", "leftuplegroll", ConstraintKind::Orient, 0, ""},
    {"rightuplegroll_hybrid", "rightuplegroll", ConstraintKind::Orient, 0, ""},
    {"leftknee_hybrid", "leftleg", ConstraintKind::Point, 0, ""},
    {"rightknee_hybrid", "rightleg", ConstraintKind::Point, 0, ""},
    {"leftknee_hybrid", "leftleg", ConstraintKind::Orient, 0, ""},
    {"rightknee_hybrid", "rightleg", ConstraintKind::Orient, 0, ""},
    {"leftarmroll_suk_01_hybrid", "leftarmroll", ConstraintKind::Orient, 0, ""},
    {"leftarmroll_suk_02_hybrid", "leftarmroll", ConstraintKind::Orient, 0, ""},
    {"leftarmroll_suk_03_hybrid", "leftarmroll", ConstraintKind::Orient, 0, ""},
    {"rightarmroll_suk_01_hybrid", "rightarmroll", ConstraintKind::Orient, 0, ""},
    {"rightarmroll_suk_02_hybrid", "rightarmroll", ConstraintKind::Orient, 0, ""},
    {"rightarmroll_suk_03_hybrid", "rightarmroll", ConstraintKind::Orient, 0, ""},
    {"leftforearmroll_suk_01_hybrid", "leftforearmroll2", ConstraintKind::Orient, 0, ""},
    {"leftforearmroll_suk_02_hybrid", "leftforearmroll1", ConstraintKind::Orient, 0, ""},
    {"leftforearmroll_suk_03_hybrid", "leftforearmroll", ConstraintKind::Orient, 0, ""},
    {"rightforearmroll_suk_01_hybrid", "rightforearmroll2", ConstraintKind::Orient, 0, ""},
    {"rightforearmroll_suk_02_hybrid", "rightforearmroll1", ConstraintKind::Orient, 0, ""},
    {"rightforearmroll_suk_03_hybrid", "rightforearmroll", ConstraintKind::Orient, 0, ""},
}};

std::uint16_t skeleton_table_size(std::uint16_t bone_count) {
    // Adding 7 and clearing the low three bits rounds up to a multiple of 8: 13 bones give 20 &
    // 0xFFF8 = 16, 8 give 8, 0 give 0, and 65529 gives 0x10000, which the mask and cast turn into
    // 0.
    return static_cast<std::uint16_t>((bone_count + 7u) & 0xFFF8u);
}

// The sum is masked to a multiple of 32 below 65536: a count of 3 gives 12 + 28 = 40, masked to
// 32; 0 gives 28, masked to 0; 9 gives 64.
std::uint32_t skeleton_name_shift(std::uint16_t name_shift_count) { return (4u * name_shift_count + 28u) & 0xFFE0u; }

// The first word is read without a seek, so the cursor must stand at position 0 of the data.
ReadResult<LoadedSkeleton> read_skeleton(quarn::ByteCursor& cursor) {
    auto has_bones = cursor.read_u32();
    if (!has_bones) return std::unexpected(has_bones.error());
    // Nothing else is read for an empty skeleton, and its signature stays 0.
    if (*has_bones == 0) return LoadedSkeleton{};

    auto header = read_header(cursor);
    if (!header) return std::unexpected(header.error());
    const std::uint16_t bone_count = header->bone_count;
    // Larger counts wrap the table size, and the tables could not hold their bones.
    if (bone_count > MAX_BONE_COUNT) return std::unexpected(IoError::unexpected_eof());
    const std::uint16_t table_size = skeleton_table_size(bone_count);

    // Rotations, scales and positions lie back to back, each with table_size entries; only the
    // first bone_count entries of each are used, and the padding entries are read but dropped.
    if (auto at = quarn::seek_to(cursor, std::uint64_t{header->transform_base} + skeleton_layout::TABLE_LEAD); !at) {
        return std::unexpected(at.error());
    }
    auto rotations = cursor.read_array<quarn::Quaternion>(table_size);
    if (!rotations) return std::unexpected(rotations.error());
    auto scales = cursor.read_array<quarn::Vector3>(table_size);
    if (!scales) return std::unexpected(scales.error());
    auto positions = cursor.read_array<quarn::Vector3>(table_size);
    if (!positions) return std::unexpected(positions.error());

    // The parent base is a 16-bit field, so the parent table must start within the first 65540
    // bytes.
    if (auto at = quarn::seek_to(cursor, std::uint64_t{header->parent_base} + skeleton_layout::TABLE_LEAD); !at) {
        return std::unexpected(at.error());
    }
    // Parents are signed; the check in the loop bounds them only from above, so negative values
    // pass.
    auto parents = cursor.read_array<std::int16_t>(table_size);
    if (!parents) return std::unexpected(parents.error());

    // Example: name base 100 and shift count 3 put the names at 100 + 4 + 32 = 136.
    const std::uint64_t names_at =
        std::uint64_t{header->name_base} + skeleton_layout::TABLE_LEAD + skeleton_name_shift(header->name_shift_count);
    if (auto at = quarn::seek_to(cursor, names_at); !at) return std::unexpected(at.error());

    LoadedSkeleton loaded;
    loaded.signature = header->signature;
    auto& skeleton = loaded.skeleton;
    skeleton.bones.reserve(bone_count);
    // Names are sized strings read one after another from names_at; a bad name or parent stops the
    // read with nothing returned.
    for (std::uint16_t i = 0; i < bone_count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        const std::int16_t parent = (*parents)[i];
        // The world pass and every writer index the bone list with it.
        if (parent >= bone_count) return std::unexpected(IoError::unexpected_eof());

        quarn::Bone bone;
        // An empty stored name leaves the bone's name as default-constructed rather than an empty
        // lower-cased string.
        if (!name->empty()) bone.name = quarn::to_lower(*name);
        bone.parent = parent;
        bone.local_rotation = (*rotations)[i];
        bone.local_scale = (*scales)[i];
        bone.local_position = (*positions)[i];
        bone.segment_scale_compensate = true;
        skeleton.bones.push_back(std::move(bone));
    }
    // Runs only once the whole list exists, because each world transform follows parent indices
    // into it.
    skeleton.generate_world_transforms();

    // Every row gets an unnamed constraint; rows whose bones are absent add nothing, and each knee
    // row pair adds a point then an orient constraint, in table order.
    for (const auto& row : HYBRID_BONE_TABLE) {
        add_hybrid_constraint(skeleton, std::nullopt, row.kind, row.bone, row.driver, row.offset, row.axes);
    }
    return loaded;
}

ReadResult<LoadedSkeleton> load_skeleton(const ResourceLocation& location) {
    // Errors of read_data come back unchanged.
    auto data = location.read_data(SKELETON_ENTRY);
    if (!data) return std::unexpected(data.error());
    return read_skeleton(*data);
}

void add_hybrid_constraint(quarn::Skeleton& skeleton, std::optional<std::string> name, quarn::ConstraintKind kind,
                           std::string_view bone, std::string_view driver, std::uint8_t offset, std::string_view axes) {
    // Both lookups run before the check, and a bone missing on either side silently skips the
    // constraint.
    const auto constrained = first_bone_named(skeleton, bone);
    const auto target = first_bone_named(skeleton, driver);
    if (!constrained || !target) return;

    quarn::Constraint constraint;
    constraint.name = std::move(name);
    constraint.kind = kind;
    constraint.constraint_bone = *constrained;
    constraint.target_bone = *target;
    // The game's rows store 0 here, so their constraints carry no offset.
    constraint.offset = constraint_offset(offset);
    constraint.weight = 1.0f;
    // The axes text is searched for each letter anywhere in it, so "xz" skips x and z and keeps y.
    constraint.skip_x = axes.find('x') != std::string_view::npos;
    constraint.skip_y = axes.find('y') != std::string_view::npos;
    constraint.skip_z = axes.find('z') != std::string_view::npos;
    skeleton.constraints.push_back(std::move(constraint));
}

}  // namespace ombrel
