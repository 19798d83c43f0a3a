/*
 * Checks two stages of GeistEmulator. interpolate_keys fills the frames between one variable's
 * keys of one kind: linearly for floats and vectors, and spherically for rotations and angles,
 * except rotations nearly equal, which blend linearly. run replays each frame's keys and then its
 * opcodes, and records each bound node as curves relative to its parent. Most run cases share
 * chain_emulator, a three-bone skeleton loaded with a graph whose joints bind some bones to
 * variables. keys_on and curve only read results, returning an empty list or nullptr so a test can
 * assert that something is absent.
 */
#include <gtest/gtest.h>

#include "src/geist/geist_opcode.hpp"
#include "src/tests/fixtures/geist_graphs.hpp"
#include "src/tests/geist/geist_test_values.hpp"

namespace ombrel {
namespace {

using namespace geist_test;
using quarn::AnimationCurve;
using quarn::AnimationCurveKind;
using quarn::AnimationKey;

// The same H as in the opcode tables: the axis and w component of a 90° turn.
constexpr float H = 0.70710677f;

// The keys of one frame as (hash, value) pairs.
std::vector<GeistKey> keys_on(const GeistEmulator& emulator, std::uint32_t frame) {
    // Returns a copy, and an empty list for a frame that was never made, so callers can test size
    // or emptiness on any frame.
    auto found = emulator.keys.find(frame);
    return found == emulator.keys.end() ? std::vector<GeistKey>{} : found->second;
}

TEST(GeistInterpolateKeys, FillsFramesBetweenKeysOfOneVariableAndKind) {
    GeistEmulator emulator;
    emulator.set_float_key(0, 1, 0.0f);
    emulator.set_float_key(4, 1, 4.0f);
    emulator.set_float_key(7, 2, 1.0f);  // makes frames up to 7 exist
    emulator.set_float_key(3, 3, 9.0f);  // a single key stays single
    emulator.interpolate_keys();
    // Variable 1 runs from 0 to 4 over frames 0 to 4, so frame f holds f; hash 1 sorts before hash
    // 3, which is why keys[0] is variable 1 even on frame 3.
    for (std::uint32_t f = 0; f <= 4; ++f) {
        SCOPED_TRACE(f);
        auto keys = keys_on(emulator, f);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys[0].name_hash, 1u);
        EXPECT_TRUE(near(keys[0].value, static_cast<float>(f)));
    }
    EXPECT_EQ(keys_on(emulator, 3).size(), 2u);
    // Frames 5 and 6 come after variable 1's last key and no other variable has two keys around
    // them, so nothing fills them.
    EXPECT_TRUE(keys_on(emulator, 5).empty());
    EXPECT_EQ(keys_on(emulator, 7).size(), 1u);
}

TEST(GeistInterpolateKeys, BlendsRotationsAndAnglesSpherically) {
    struct Row {
        const char* name;
        GeistValue first, last;
        GeistValue middle;
    };
    const Quaternion q{0.1f, 0.2f, 0.3f, 0.927362f};
    const Quaternion minus_q{-q.x, -q.y, -q.z, -q.w};
    // q and −q are one rotation, so the blend flips the target's sign and stays on q rather than
    // passing near zero. The angle (0, 1) to (1, 0) lands halfway at (H, H). Keys are pushed
    // straight into frames 0 and 2, so frame 1 is the midpoint.
    const Row rows[] = {
        {"q to -q stays q", q, minus_q, q},
        {"q to q", q, q, q},
        {"quarter turn", Quaternion{}, Quaternion{0, 0, H, H}, Quaternion{0, 0, 0.38268343f, 0.92387953f}},
        {"angle", GeistAngle{0, 1}, GeistAngle{1, 0}, GeistAngle{H, H}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeistEmulator emulator;
        emulator.keys[0].push_back({5, row.first});
        emulator.keys[2].push_back({5, row.last});
        emulator.interpolate_keys();
        ASSERT_EQ(keys_on(emulator, 1).size(), 1u);
        EXPECT_TRUE(near(keys_on(emulator, 1)[0].value, row.middle, 1e-6f));
    }
}

// Keys (0, 0, 0, 1) on frame 0 and (0, 0, s, c) on frame 4 have the dot product c. A quarter of
// the way, on frame 1, the linear and the spherical blend differ by about 3.5e-7 in z: far more
// than single precision loses there, so the z each would give tells which one ran.
TEST(GeistInterpolateKeys, BlendsLinearlyAboveADotProductOf0_9995AndSphericallyFromIt) {
    // blend_z recomputes in double what each branch gives on frame 1, a quarter of the way: linear
    // weights 0.75 and 0.25, spherical sin(0.75θ)/sin θ and sin(0.25θ)/sin θ with θ = acos c. It
    // adds these to the identity's w of 1, normalises, and returns z.
    auto blend_z = [](float c, float s, bool linear) {
        const double theta = std::acos(double{c});
        const double wp = linear ? 0.75 : std::sin(0.75 * theta) / std::sin(theta);
        const double wn = linear ? 0.25 : std::sin(0.25 * theta) / std::sin(theta);
        const double z = wn * s, w = wp + wn * c;
        return z / std::sqrt(z * z + w * w);
    };
    // 0.9996 is above the threshold and must match the linear z within 2e-8; 0.9995 is on it and
    // must match the spherical z. Each must also stay more than 2e-7 from the other branch.
    for (auto [c, linear] : {std::pair{0.9996f, true}, std::pair{0.9995f, false}}) {
        SCOPED_TRACE(c);
        const float s = std::sqrt(1.0f - c * c);
        GeistEmulator emulator;
        emulator.set_quaternion_key(0, 5, Quaternion{});
        emulator.set_quaternion_key(4, 5, {0, 0, s, c});
        emulator.interpolate_keys();
        ASSERT_EQ(keys_on(emulator, 1).size(), 1u);
        const auto blended = std::get<Quaternion>(keys_on(emulator, 1)[0].value);
        EXPECT_NEAR(blended.z, blend_z(c, s, linear), 2e-8);
        EXPECT_GT(std::fabs(blended.z - blend_z(c, s, !linear)), 2e-7);
    }
}

// Hash 9 has a float on frame 0 and a Vector3 on frame 2: different kinds are not blended, so
// frame 1 has no key for 9. Of hash 4's two frame-0 keys the later, 2.0, is kept, so frame 1
// blends 2 to 4 into 3. Each frame lists hash 4 before 9, though 9 was set first.
TEST(GeistInterpolateKeys, GroupsByKindKeepTheLaterKeyOfAFrameAndOrderByHash) {
    GeistEmulator emulator;
    emulator.set_float_key(0, 9, 0.0f);
    emulator.set_vector3_key(2, 9, {1, 1, 1});
    emulator.set_float_key(0, 4, 1.0f);
    emulator.set_float_key(0, 4, 2.0f);
    emulator.set_float_key(2, 4, 4.0f);
    emulator.interpolate_keys();
    EXPECT_EQ(keys_on(emulator, 0), (std::vector<GeistKey>{{4, 2.0f}, {9, 0.0f}}));
    EXPECT_EQ(keys_on(emulator, 1), (std::vector<GeistKey>{{4, 3.0f}}));
    EXPECT_EQ(keys_on(emulator, 2), (std::vector<GeistKey>{{4, 4.0f}, {9, Vector3{1, 1, 1}}}));
}

// Root "Root" bound to position 1 and orientation 2; "Child" bound to orientation 3; "Tip" unbound.
GeistEmulator chain_emulator() {
    // Bone names are lower case while the graph's joints are capitalised; curves come out under
    // the bones' names, so joints are matched to bones regardless of case.
    GeistEmulator emulator;
    std::vector<quarn::Bone> bones(3);
    bones[0].name = "root";
    bones[1].name = "child";
    bones[1].parent = 0;
    bones[1].local_position = {0, 1, 0};
    bones[2].name = "tip";
    bones[2].parent = 1;
    bones[2].local_rotation = {0, 0, H, H};
    bones[2].local_position = {2, 0, 0};
    emulator.set_skeleton(bones);
    fixtures::GeistGraph graph;
    graph.variables = {{0x10, 3, 1, "root_position"},
                       {0x20, 4, 2, "root_orientation"},
                       {0x30, 4, 3, "child_orientation"},
                       {0x40, 1, 4, "scale"}};
    // Root's (0.5, 0, 0) is an offset added to its keyed position, turning (1, 2, 3) into (1.5, 2,
    // 3) in the first run case.
    graph.joints = {{"Root", 1, 0xFFFFFFF4, 2, {0.5f, 0, 0}, {0, 0, 0, 1}},
                    {"Child", 0xFFFFFFF0, 0xFFFFFFF4, 3, {}, {H, 0, 0, H}},
                    {"Tip"}};
    quarn::ByteCursor cursor(fixtures::geist_graph_resource(graph).bytes);
    EXPECT_TRUE(emulator.load_graph(cursor));
    return emulator;
}

// Gives the first curve with this exact name and kind, or nullptr, which several cases assert to
// show a node recorded nothing.
const AnimationCurve* curve(const quarn::Animation& animation, std::string_view name, AnimationCurveKind kind) {
    for (const AnimationCurve& c : animation.curves) {
        if (c.name() == name && c.kind() == kind) return &c;
    }
    return nullptr;
}

TEST(GeistRun, RecordsBoundComponentsRelativeToTheParent) {
    GeistEmulator emulator = chain_emulator();
    const Quaternion q{0, 0, H, H}, c{0, H, 0, H};
    emulator.set_vector3_key(0, 0x10, {1, 2, 3});
    emulator.set_quaternion_key(0, 0x20, q);
    emulator.set_quaternion_key(0, 0x30, c);
    emulator.frame_count = 1;
    emulator.frame_rate = 30;
    quarn::Animation animation = emulator.run();
    EXPECT_EQ(animation.frame_rate, 30.0f);
    EXPECT_FALSE(animation.looping);
    EXPECT_EQ(animation.up_axis, quarn::UpAxis::Z);

    ASSERT_NE(curve(animation, "root", AnimationCurveKind::Translation), nullptr);
    auto root_position = curve(animation, "root", AnimationCurveKind::Translation)->keys<Vector3>();
    ASSERT_EQ(root_position.size(), 1u);
    // The keyed (1, 2, 3) plus Root's joint offset of (0.5, 0, 0).
    EXPECT_TRUE(near(root_position[0].value, Vector3{1.5f, 2, 3}));
    auto root_rotation = curve(animation, "root", AnimationCurveKind::Rotation)->keys<Quaternion>();
    EXPECT_TRUE(near(root_rotation[0].value, q));
    // Child: inverse(q ⊗ r) ⊗ (c ⊗ s) with r the identity and s 90° about X.
    const Quaternion expected{H, 0, -H, 0};
    auto child_rotation = curve(animation, "child", AnimationCurveKind::Rotation)->keys<Quaternion>();
    EXPECT_TRUE(near(child_rotation[0].value, expected, 1e-6f));
    // Child binds only an orientation, so it gets no Translation curve; Tip binds nothing and gets
    // no Rotation curve.
    EXPECT_EQ(curve(animation, "child", AnimationCurveKind::Translation), nullptr);
    EXPECT_EQ(curve(animation, "tip", AnimationCurveKind::Rotation), nullptr);

    // Unbound positions carry the bind pose down the chain in model space.
    auto child = emulator.node_transform(1);
    ASSERT_TRUE(child);
    EXPECT_TRUE(near(child->model_position, Vector3{0.5f, 2, 3}));  // (1.5, 2, 3) + rotate(q, (0, 1, 0))
    auto tip = emulator.node_transform(2);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(near(tip->model_position, Vector3{0.5f, 2, 1}, 1e-6f));  // + rotate(c ⊗ s, (2, 0, 0))
    // The unbound tip has a model position but no key of any kind.
    EXPECT_FALSE(tip->rotation_key || tip->position_key || tip->scale_key);
    // An index past the three nodes gives nullopt.
    EXPECT_EQ(emulator.node_transform(9), std::nullopt);
}

TEST(GeistRun, ScaleOfTheWrongKindIsZeroAndAMissingVariableSilencesTheSubtree) {
    GeistEmulator emulator = chain_emulator();
    emulator.nodes[0].scale_variable = 1;  // holds a Vector3
    emulator.frame_count = 1;
    auto animation = emulator.run();
    auto scale = curve(animation, "root", AnimationCurveKind::Float)->keys<float>();
    ASSERT_EQ(scale.size(), 1u);
    // A Vector3 read as a scale records 0.0 instead of failing the run.
    EXPECT_EQ(scale[0].value, 0.0f);

    emulator.nodes[1].orientation_variable = 77;  // no such variable
    animation = emulator.run();
    EXPECT_NE(curve(animation, "root", AnimationCurveKind::Rotation), nullptr);
    EXPECT_EQ(curve(animation, "child", AnimationCurveKind::Rotation), nullptr);
    // Child's missing orientation leaves it no rotation curve, and the tip below it gets no
    // transform, while root still records.
    EXPECT_EQ(emulator.node_transform(2), std::nullopt);
}

TEST(GeistRun, FrameKeysPersistAndARestartAppliesFrameZeroOnly) {
    GeistEmulator emulator = chain_emulator();
    emulator.set_vector3_key(0, 0x10, {1, 0, 0});
    emulator.set_vector3_key(2, 0x10, {3, 0, 0});
    emulator.set_vector3_key(5, 0x10, {9, 0, 0});
    emulator.interpolate_keys();
    emulator.frame_count = 4;
    auto first = emulator.run();
    auto keys = curve(first, "root", AnimationCurveKind::Translation)->keys<Vector3>();
    ASSERT_EQ(keys.size(), 4u);
    // Interpolation gives x = 1, 2, 3 on frames 0 to 2; frame 3 is a third of the way from 3 on
    // frame 2 to 9 on frame 5, giving 5. The joint offset adds 0.5 to each.
    const float expected_x[] = {1, 2, 3, 5};
    for (std::uint32_t f = 0; f < 4; ++f) {
        EXPECT_EQ(keys[f].frame, f);
        EXPECT_TRUE(near(keys[f].value, Vector3{expected_x[f] + 0.5f, 0, 0}));
    }
    // last_frame holds the last frame recorded, frame_count − 1.
    EXPECT_EQ(emulator.last_frame, 3u);

    // Frame 0 of a second run applies only frame 0's keys; frames 1 to 3 keep going from there.
    auto second = emulator.run();
    EXPECT_EQ(first, second);

    // With one key on frame 0 and no other keys, each later frame keeps the value that key set.
    GeistEmulator held = chain_emulator();
    held.set_vector3_key(0, 0x10, {1, 0, 0});
    held.frame_count = 3;
    const quarn::Animation held_animation = held.run();
    auto constant = curve(held_animation, "root", AnimationCurveKind::Translation)->keys<Vector3>();
    ASSERT_EQ(constant.size(), 3u);
    for (const auto& key : constant) EXPECT_TRUE(near(key.value, Vector3{1.5f, 0, 0}));
}

TEST(GeistRun, OpcodesRunAfterTheKeysOfTheirFrame) {
    GeistEmulator emulator = chain_emulator();
    auto rotation = std::make_unique<GeistOpcodeRotation>();
    rotation->rotation = {0, 0, H, H};
    rotation->from = 2;
    rotation->to = 2;
    emulator.opcodes.push_back(std::move(rotation));
    // Frame 0's key sets the identity; if the opcode ran before it, frame 0 would record the
    // identity rather than 90° about Z.
    emulator.set_quaternion_key(0, 0x20, Quaternion{});
    emulator.frame_count = 2;
    const quarn::Animation animation = emulator.run();
    auto keys = curve(animation, "root", AnimationCurveKind::Rotation)->keys<Quaternion>();
    ASSERT_EQ(keys.size(), 2u);
    // Frame 1 re-applies frame 0's key before the opcode turns it again.
    EXPECT_TRUE(near(keys[0].value, Quaternion{0, 0, H, H}));
    // Had frame 1 started from frame 0's turned result, it would record 180° about Z, (0, 0, 1,
    // 0).
    EXPECT_TRUE(near(keys[1].value, Quaternion{0, 0, H, H}));
}

TEST(GeistRun, NodesWhoseNamesDifferInCaseShareCurves) {
    GeistEmulator emulator = chain_emulator();
    // Renaming the tip to ROOT and binding it to root's orientation makes both nodes record into
    // one root rotation curve: two keys on frame 0.
    emulator.nodes[2].name = "ROOT";
    emulator.nodes[2].orientation_variable = 2;
    emulator.frame_count = 1;
    auto animation = emulator.run();
    EXPECT_EQ(curve(animation, "root", AnimationCurveKind::Rotation)->key_count(), 2u);
    // The origin has no variables here and records nothing.
    EXPECT_EQ(curve(animation, "origin", AnimationCurveKind::Rotation), nullptr);
}

TEST(GeistRun, OriginRecordsItsVariablesRelativeToTheIdentity) {
    GeistEmulator emulator;
    fixtures::GeistGraph graph;
    // No skeleton is set, so the only curves come from these two variables and are named "origin".
    graph.variables = {{0x92425993, 3, 7, "origin_position"}, {0x81BBEEBA, 4, 8, "origin_orientation"}};
    quarn::ByteCursor cursor(fixtures::geist_graph_resource(graph).bytes);
    ASSERT_TRUE(emulator.load_graph(cursor));
    emulator.set_vector3_key(0, 0x92425993, {1, 2, 3});
    emulator.set_quaternion_key(0, 0x81BBEEBA, {0, 0, 2, 0});
    emulator.frame_count = 1;
    auto animation = emulator.run();
    // Position comes first, then rotation; (0, 0, 2, 0) is recorded as keyed and is not
    // normalised.
    ASSERT_EQ(animation.curves.size(), 2u);
    EXPECT_EQ(animation.curves[0].name(), "origin");
    EXPECT_EQ(animation.curves[0].keys<Vector3>()[0], (AnimationKey<Vector3>{{1, 2, 3}, 0}));
    EXPECT_EQ(animation.curves[1].keys<Quaternion>()[0], (AnimationKey<Quaternion>{{0, 0, 2, 0}, 0}));
}

TEST(GeistRun, ZeroLengthParentRotationGivesAFiniteKey) {
    GeistEmulator emulator = chain_emulator();
    // Root's zero-length rotation feeds the child's relative key; the case requires only finite
    // components, not a particular value.
    emulator.set_quaternion_key(0, 0x20, Quaternion{0, 0, 0, 0});
    emulator.set_quaternion_key(0, 0x30, Quaternion{});
    emulator.frame_count = 1;
    const quarn::Animation animation = emulator.run();
    auto keys = curve(animation, "child", AnimationCurveKind::Rotation)->keys<Quaternion>();
    EXPECT_TRUE(finite(keys[0].value));
}

TEST(GeistRun, TwoRunsOfOneGraphGiveTheSameAnimation) {
    // Keys go on every fifth frame from 0 to 15 for position, orientation and the float 0x40,
    // which node 1 then reads as scale; interpolation fills the frames between before a 20-frame
    // run.
    auto build = [] {
        GeistEmulator emulator = chain_emulator();
        for (std::uint32_t f = 0; f < 20; f += 5) {
            emulator.set_vector3_key(f, 0x10, {float(f), 1, 0});
            emulator.set_quaternion_key(f, 0x20, {0, 0, std::sin(f * 0.1f), std::cos(f * 0.1f)});
            emulator.set_float_key(f, 0x40, f * 0.5f);
        }
        emulator.nodes[1].scale_variable = 4;
        emulator.interpolate_keys();
        emulator.frame_count = 20;
        return emulator.run();
    };
    // Two emulators built the same way must produce animations that compare equal.
    EXPECT_EQ(build(), build());
}

}  // namespace
}  // namespace ombrel
