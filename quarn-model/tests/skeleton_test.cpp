/*
 * Tests of how a bone's world rotation, scale and position are built from its local values and its
 * parent's world values. They also cover world_matrix's row-vector layout, damaged parent indices
 * and a zero-scale parent. The last test cross-checks a five-bone chain against Imath. The helpers
 * build bones from local values only and make rotations from an axis and an angle.
 */
#include "quarn-model/skeleton.hpp"

#include <cmath>

#include <Imath/ImathMatrix.h>
#include <Imath/ImathQuat.h>
#include <Imath/ImathVec.h>
#include <gtest/gtest.h>

namespace quarn {
namespace {

// Only the local fields are set; world fields keep their defaults until generate_world_transforms
// fills them in.
Bone bone(std::int32_t parent, Quaternion rotation, Vector3 position, Vector3 scale) {
    Bone b;
    b.parent = parent;
    b.local_rotation = rotation;
    b.local_position = position;
    b.local_scale = scale;
    return b;
}

// The axis need not be unit length: dividing the sine by the axis length normalises it. The result
// is stored x, y, z, w.
Quaternion axis_angle(Vector3 axis, float radians) {
    float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    float s = std::sin(radians / 2) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2)};
}

void expect_near(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The row-vector layout puts the translation in row 3, as the last check shows.
TEST(Skeleton, WorldMatrixRotatesThenScalesInParentAxes) {
    Bone b;
    b.world_rotation = axis_angle({0, 0, 1}, float(M_PI / 2));
    b.world_scale = {2, 1, 1};
    b.world_position = {10, 20, 30};
    auto m = b.world_matrix();
    // (1, 0, 0) goes to the Y axis first, where the X scale has nothing to act on.
    EXPECT_NEAR(m.at(0, 0), 0.0f, 1e-6f);
    EXPECT_NEAR(m.at(0, 1), 1.0f, 1e-6f);
    EXPECT_EQ((std::array{m.at(3, 0), m.at(3, 1), m.at(3, 2), m.at(3, 3)}), (std::array{10.0f, 20.0f, 30.0f, 1.0f}));

    b.world_rotation = {};
    // With no rotation, X stays on X, and the X scale of 2 lands at (0, 0).
    EXPECT_EQ(b.world_matrix().at(0, 0), 2.0f);
}

TEST(Skeleton, WorldTransformsOfTheExamples) {
    Skeleton skeleton;
    // With identity rotations, the child's world position is the parent's position plus the
    // parent's scale times the local position: (1 + 2·0.5, 2 + 3·(−1.5), 3 + 0.5·2.5) = (2, −2.5,
    // 4.25). Its world scale is (2·3, 3·2, 0.5·4) = (6, 6, 2).
    skeleton.bones = {bone(-1, {}, {1, 2, 3}, {2, 3, 0.5f}), bone(0, {}, {0.5f, -1.5f, 2.5f}, {3, 2, 4})};
    skeleton.generate_world_transforms();
    EXPECT_EQ(skeleton.bones[0].world_position, (Vector3{1, 2, 3}));
    EXPECT_EQ(skeleton.bones[1].world_position, (Vector3{2, -2.5f, 4.25f}));
    EXPECT_EQ(skeleton.bones[1].world_scale, (Vector3{6, 6, 2}));

    // The child's (1, 0, 0) is turned onto Y by the 90° rotation. The X scale of 2 no longer
    // touches it, so adding (5, 5, 5) gives (5, 6, 5).
    skeleton.bones = {bone(-1, axis_angle({0, 0, 1}, float(M_PI / 2)), {5, 5, 5}, {2, 1, 1}),
                      bone(0, {}, {1, 0, 0}, {1, 1, 1})};
    skeleton.generate_world_transforms();
    expect_near(skeleton.bones[1].world_position, {5, 6, 5}, 1e-6f);
}

TEST(Skeleton, ZeroScaleParentStillPlacesChildren) {
    Skeleton skeleton;
    // Rotating about X leaves the child's x at 1; the parent's zero X scale makes it 0, and the
    // parent's x of 1 brings it back to 1. The result stays finite.
    skeleton.bones = {bone(-1, axis_angle({1, 0, 0}, 0.5f), {1, 1, 1}, {0, 1, 1}), bone(0, {}, {1, 2, 3}, {1, 1, 1})};
    skeleton.generate_world_transforms();
    auto p = skeleton.bones[1].world_position;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_EQ(p.x, 1.0f);
}

TEST(Skeleton, DamagedParentsNeverIndexOutOfRange) {
    Skeleton skeleton;
    // Bone 0 names parent 5, past the list; bone 1 names itself; bone 2 has −7; bone 3 also names
    // itself.
    skeleton.bones = {bone(5, {}, {1, 0, 0}, {2, 2, 2}), bone(1, {}, {0, 1, 0}, {1, 1, 1}),
                      bone(-7, {}, {0, 0, 1}, {1, 1, 1}), bone(3, {}, {1, 1, 1}, {1, 1, 1})};
    skeleton.bones[1].world_position = {9, 9, 9};
    skeleton.generate_world_transforms();
    // A parent past the list is no parent.
    EXPECT_EQ(skeleton.bones[0].world_position, (Vector3{1, 0, 0}));
    EXPECT_EQ(skeleton.bones[0].world_scale, (Vector3{2, 2, 2}));
    // A bone naming itself reads its own world values from before the run.
    EXPECT_EQ(skeleton.bones[1].world_position, (Vector3{9, 10, 9}));
    EXPECT_EQ(skeleton.bones[2].world_position, (Vector3{0, 0, 1}));
}

// Checked against Imath: its quaternion product, rotation matrix, scale and translation
// matrices composed in row-vector order (rotate, scale in parent axes, translate).
TEST(Skeleton, ChainMatchesImathComposition) {
    Skeleton skeleton;
    skeleton.bones = {
        bone(-1, axis_angle({0.3f, 1, 0.2f}, 0.7f), {0.5f, 1, -2}, {1, 2, 0.5f}),
        bone(0, axis_angle({1, 0, 0}, -1.1f), {1.5f, -0.25f, 3}, {0.5f, 1.5f, 3}),
        bone(1, axis_angle({0, 0.6f, 1}, 2.3f), {-2, 0.75f, 1}, {2, 0.25f, 1}),
        bone(0, axis_angle({1, 1, 1}, 0.4f), {0, 4, 0}, {1, 1, 1}),
        bone(2, axis_angle({0.2f, -1, 0.5f}, 1.3f), {0.1f, 0.2f, -0.3f}, {1, 3, 2}),
    };
    skeleton.generate_world_transforms();

    struct ImathBone {
        Imath::Quatf rotation;
        Imath::V3f scale, position;
    };
    std::vector<ImathBone> expected;
    for (const auto& b : skeleton.bones) {
        // Imath's quaternion constructor takes the real part first, while Quaternion stores it
        // last.
        Imath::Quatf local(b.local_rotation.w, b.local_rotation.x, b.local_rotation.y, b.local_rotation.z);
        Imath::V3f scale(b.local_scale.x, b.local_scale.y, b.local_scale.z);
        Imath::V3f position(b.local_position.x, b.local_position.y, b.local_position.z);
        // Building the expected list in order works only because every parent here comes before
        // its child.
        if (b.parent < 0) {
            expected.push_back({local, scale, position});
            continue;
        }
        const auto& parent = expected[std::size_t(b.parent)];
        // This is the same rotate, scale, translate order as world_matrix, applied to the child's
        // local position as a row vector.
        Imath::M44f parent_matrix = parent.rotation.toMatrix44() * Imath::M44f().setScale(parent.scale) *
                                    Imath::M44f().setTranslation(parent.position);
        // Imath multiplies vectors component by component, which matches how world scales combine.
        expected.push_back({parent.rotation * local, parent.scale * scale, position * parent_matrix});
    }

    for (std::size_t i = 0; i < skeleton.bones.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "bone " << i);
        const auto& b = skeleton.bones[i];
        const auto& e = expected[i];
        EXPECT_NEAR(b.world_rotation.x, e.rotation.v.x, 1e-5f);
        EXPECT_NEAR(b.world_rotation.y, e.rotation.v.y, 1e-5f);
        EXPECT_NEAR(b.world_rotation.z, e.rotation.v.z, 1e-5f);
        EXPECT_NEAR(b.world_rotation.w, e.rotation.r, 1e-5f);
        expect_near(b.world_scale, {e.scale.x, e.scale.y, e.scale.z}, 1e-5f);
        // Positions get a looser tolerance, since they collect rounding across up to four bones in
        // the chain.
        expect_near(b.world_position, {e.position.x, e.position.y, e.position.z}, 1e-4f);
    }
}

}  // namespace
}  // namespace quarn
