// Skeleton: the bones of a model with their local and world transforms, inverse-kinematics
// handles and constraints. A bone's index in the list is its identity everywhere (parents,
// weights, handles, constraints), and parents come before their children.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn-model/math.hpp"

namespace quarn {

struct Bone {
    std::optional<std::string> name;  // the skeleton reader gives lower-case names
    std::int32_t parent = -1;         // any negative value: a root
    Quaternion local_rotation;
    Vector3 local_position;
    Vector3 local_scale{1.0f, 1.0f, 1.0f};
    // Valid once Skeleton::generate_world_transforms has run after the last change of the locals.
    Quaternion world_rotation;
    Vector3 world_position;
    Vector3 world_scale{1.0f, 1.0f, 1.0f};
    bool segment_scale_compensate = false;  // carried to the writers only

    // Rotates by the world rotation, then scales along the parent space's axes, then moves to
    // the world position.
    Matrix4x4 world_matrix() const;

    friend bool operator==(const Bone&, const Bone&) = default;
};

struct IkHandle {
    std::optional<std::string> name;
    std::uint64_t start_bone = 0;
    std::uint64_t end_bone = 0;
    std::optional<std::uint64_t> target_bone;
    std::optional<Vector3> target_offset;  // a length: Model::scale scales it
    std::optional<std::uint64_t> pole_vector_bone;
    std::optional<std::uint64_t> pole_bone;
    bool use_target_rotation = false;

    friend bool operator==(const IkHandle&, const IkHandle&) = default;
};

enum class ConstraintKind : std::uint8_t { Point = 0, Orient = 1, Scale = 2 };

struct NoOffset {
    friend bool operator==(NoOffset, NoOffset) = default;
};
struct MaintainOffset {
    friend bool operator==(MaintainOffset, MaintainOffset) = default;
};
// The variant index is the offset's stored value: 0 none, 1 maintain, 2 a vector, 3 a quaternion.
using ConstraintOffset = std::variant<NoOffset, MaintainOffset, Vector3, Quaternion>;

struct Constraint {
    std::optional<std::string> name;
    ConstraintKind kind = ConstraintKind::Point;
    std::uint64_t constraint_bone = 0;  // driven
    std::uint64_t target_bone = 0;      // driving
    ConstraintOffset offset;
    float weight = 1.0f;
    bool skip_x = false, skip_y = false, skip_z = false;

    friend bool operator==(const Constraint&, const Constraint&) = default;
};

struct Skeleton {
    std::vector<Bone> bones;
    std::vector<IkHandle> ik_handles;
    std::vector<Constraint> constraints;

    // Empty, with room for bone_count bones when that much can be had.
    static Skeleton with_capacity(std::uint64_t bone_count);

    // Recomputes every bone's world rotation, position and scale from the local ones, in list
    // order. A bone whose parent index is at or past the bone count (damaged data) is taken as
    // a root; one whose parent comes later uses that parent's world values from before this run.
    void generate_world_transforms();

    friend bool operator==(const Skeleton&, const Skeleton&) = default;
};

}  // namespace quarn
