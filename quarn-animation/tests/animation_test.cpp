/*
 * Tests AnimationCurve on its own: which key type each kind accepts, that keys keep insertion
 * order and can be edited through the mutable span, and that reserve prevents reallocation.
 */
#include "quarn-animation/animation.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

// Which value type each kind takes: one key of every type is offered to a curve of each kind, and
// only the matching one may land.
TEST(AnimationCurve, TakesOnlyTheValueTypeOfItsKind) {
    struct Case {
        AnimationCurveKind kind;
        std::size_t vector3, quaternion, flag, none, single;
    };
    // A kind of 9, outside the enum, is expected to take only the NoValue key, like a
    // notification, matching empty_keys' fallback.
    const Case cases[] = {
        {AnimationCurveKind::Translation, 1, 0, 0, 0, 0},    {AnimationCurveKind::Rotation, 0, 1, 0, 0, 0},
        {AnimationCurveKind::Scale, 1, 0, 0, 0, 0},          {AnimationCurveKind::Visibility, 0, 0, 1, 0, 0},
        {AnimationCurveKind::Notification, 0, 0, 0, 1, 0},   {AnimationCurveKind::Float, 0, 0, 0, 0, 1},
        {static_cast<AnimationCurveKind>(9), 0, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        AnimationCurve curve(c.kind, "spine", AnimationCurveMode::Absolute);
        curve.add_key(Vector3{1, 2, 3}, 4);
        curve.add_key(Quaternion{0, 0, 0, 1}, 4);
        curve.add_key(true, 4);
        curve.add_key(NoValue{}, 4);
        curve.add_key(0.5f, 4);
        EXPECT_EQ(curve.keys<Vector3>().size(), c.vector3);
        EXPECT_EQ(curve.keys<Quaternion>().size(), c.quaternion);
        EXPECT_EQ(curve.keys<bool>().size(), c.flag);
        EXPECT_EQ(curve.keys<NoValue>().size(), c.none);
        EXPECT_EQ(curve.keys<float>().size(), c.single);
        // Each row accepts exactly one of the five keys offered, so every curve ends with one key.
        EXPECT_EQ(curve.key_count(), 1u);
    }
}

TEST(AnimationCurve, KeepsKeysInTheOrderAddedAndLetsThemBeChanged) {
    AnimationCurve curve(AnimationCurveKind::Translation, "hips", AnimationCurveMode::Additive);
    curve.add_key(Vector3{1, 0, 0}, 9);
    curve.add_key(Vector3{2, 0, 0}, 3);
    curve.add_key(Vector3{3, 0, 0}, 9);
    // Edits through the non-const span write into the curve's own vector, which the const view
    // reads back. Frames 9, 3, 9 keep their added order, unsorted, with the duplicate kept.
    for (auto& key : curve.keys<Vector3>()) key.value.x *= 10.0f;

    const AnimationCurve& read = curve;
    ASSERT_EQ(read.keys<Vector3>().size(), 3u);
    EXPECT_EQ(read.keys<Vector3>()[0], (AnimationKey<Vector3>{{10, 0, 0}, 9}));
    EXPECT_EQ(read.keys<Vector3>()[1], (AnimationKey<Vector3>{{20, 0, 0}, 3}));
    EXPECT_EQ(read.keys<Vector3>()[2], (AnimationKey<Vector3>{{30, 0, 0}, 9}));
    EXPECT_EQ(read.name(), "hips");
    EXPECT_EQ(read.mode(), AnimationCurveMode::Additive);
}

TEST(AnimationCurve, AddsReservedKeysInPlace) {
    AnimationCurve curve(AnimationCurveKind::Rotation, "hips", AnimationCurveMode::Absolute);
    curve.add_key(Quaternion{}, 0);
    curve.reserve(3);
    // The pointer is taken after reserve(3) with one key present. Two more adds reach three keys,
    // within the reservation, so the storage must not move.
    const AnimationKey<Quaternion>* first = curve.keys<Quaternion>().data();
    curve.add_key(Quaternion{}, 1);
    curve.add_key(Quaternion{}, 2);
    EXPECT_EQ(curve.keys<Quaternion>().data(), first);
    EXPECT_EQ(curve.key_count(), 3u);
}

}  // namespace
}  // namespace quarn
