#include "quarn-model/skeleton.hpp"

#include "quarn-model/reserve.hpp"

namespace quarn {
namespace {

// The Hamilton product a * b: the rotation b followed by a (not normalised).
Quaternion hamilton_product(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace

Matrix4x4 Bone::world_matrix() const {
    auto m = world_rotation.to_matrix();
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) m.at(r, c) *= world_scale[c];
    }
    m.at(3, 0) = world_position.x;
    m.at(3, 1) = world_position.y;
    m.at(3, 2) = world_position.z;
    return m;
}

Skeleton Skeleton::with_capacity(std::uint64_t bone_count) {
    Skeleton skeleton;
    reserve_hint(skeleton.bones, bone_count);
    return skeleton;
}

void Skeleton::generate_world_transforms() {
    for (auto& bone : bones) {
        if (bone.parent < 0 || std::uint64_t(bone.parent) >= bones.size()) {
            bone.world_rotation = bone.local_rotation;
            bone.world_position = bone.local_position;
            bone.world_scale = bone.local_scale;
            continue;
        }
        // Copied first: a bone that names itself as its parent reads its old world values.
        const Bone& parent = bones[std::size_t(bone.parent)];
        const auto m = parent.world_matrix();
        const auto parent_position = parent.world_position;
        const auto parent_scale = parent.world_scale;
        bone.world_rotation = hamilton_product(parent.world_rotation, bone.local_rotation);
        bone.world_scale = {parent_scale.x * bone.local_scale.x, parent_scale.y * bone.local_scale.y,
                            parent_scale.z * bone.local_scale.z};
        // The local position through the parent's world matrix, translation left out: rotated,
        // then scaled along the parent space's axes. Applied directly rather than through the
        // matrix and its inverse, which would lose precision and give NaN for a zero scale.
        const auto& p = bone.local_position;
        for (std::size_t c = 0; c < 3; ++c) {
            bone.world_position[c] = parent_position[c] + (p.x * m.at(0, c) + p.y * m.at(1, c) + p.z * m.at(2, c));
        }
    }
}

}  // namespace quarn
