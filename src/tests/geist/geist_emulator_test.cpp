/*
 * Exercises GeistEmulator's in-memory state: default values chosen by type code, lookup and store
 * through the id and hash maps, key recording, and the bone maps a skeleton builds. Tests start
 * from a fresh emulator or from emulator_with, then write fields such as variables, variable_by_id
 * and variable_by_hash directly to set up edge cases like stale map indices. store and apply_key
 * only change variables that already exist, while the key setters append to per-entry lists in
 * call order.
 */
#include <gtest/gtest.h>

#include "src/tests/geist/geist_test_values.hpp"

namespace ombrel {
namespace {

using namespace geist_test;

// Gives every bone a fixed non-identity rotation so the skeleton test can check that it reaches
// the bind pose unchanged; an absent name makes an unnamed bone.
quarn::Bone bone(std::optional<std::string> name, std::int32_t parent, Vector3 position = {}) {
    quarn::Bone bone;
    bone.name = std::move(name);
    bone.parent = parent;
    bone.local_position = position;
    bone.local_rotation = {0.0f, 0.0f, 0.70710677f, 0.70710677f};
    return bone;
}

TEST(GeistValues, TypeCodesSelectKindsByTheirLowThreeBits) {
    struct Row {
        std::uint16_t code;
        std::optional<GeistValue> value;
    };
    // Only the low three bits choose the kind: 0x0011 has low bits 1 and gives a float, while
    // 0x0005 (5), 0 (0) and 0xFFFF (7) give no value.
    const Row rows[] = {
        {1, GeistValue{0.0f}},      {2, GeistValue{GeistAngle{0.0f, 1.0f}}},
        {3, GeistValue{Vector3{}}}, {4, GeistValue{Quaternion{0, 0, 0, 1}}},
        {0x0011, GeistValue{0.0f}}, {0x0005, std::nullopt},
        {0, std::nullopt},          {0xFFFF, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(default_value_for_type_code(row.code), row.value);
    }
}

TEST(GeistEmulator, FreshEmulatorResolvesNoId) {
    GeistEmulator emulator;
    // Ids near the top of the 32-bit range resolve to nothing as well, and a store to an unknown
    // id creates no variable.
    for (std::uint32_t id : {0u, 1u, 0xFFFFFFF0u, 0xFFFFFFF8u}) EXPECT_EQ(emulator.lookup(id), nullptr);
    emulator.store(0, GeistValue{1.0f});
    EXPECT_TRUE(emulator.variables.empty());
}

TEST(GeistEmulator, StoreReplacesKindAndKeepsTypeCode) {
    GeistEmulator emulator = emulator_with({{7, Quaternion{}}});
    // A Vector3 is stored over a variable whose type code says quaternion, so store neither checks
    // nor rewrites type_code.
    emulator.variables[0].type_code = 4;
    emulator.store(7, Vector3{1, 2, 3});
    ASSERT_NE(emulator.lookup(7), nullptr);
    EXPECT_EQ(*emulator.lookup(7), GeistValue{Vector3(1, 2, 3)});
    EXPECT_EQ(emulator.variables[0].type_code, 4);
    emulator.store(8, Vector3{4, 5, 6});  // no such id
    EXPECT_EQ(emulator.variables.size(), 1u);
}

TEST(GeistEmulator, MapIndexPastTheTableResolvesNothing) {
    GeistEmulator emulator = emulator_with({{1, 1.0f}});
    // Both maps send id 9 to index 5 in a one-entry table; lookup, store and apply_key must ignore
    // that index and leave variable 1 at 1.0.
    emulator.variable_by_id[9] = 5;
    emulator.variable_by_hash[9] = 5;
    EXPECT_EQ(emulator.lookup(9), nullptr);
    emulator.store(9, 2.0f);
    emulator.apply_key({9, 2.0f});
    EXPECT_EQ(*emulator.lookup(1), GeistValue{1.0f});
}

TEST(GeistEmulator, KeysReachVariablesByNameHashOnly) {
    GeistEmulator emulator = emulator_with({{5, 0.0f}});
    // The built-in orientation is registered in variable_by_id only, so apply_key, which goes by
    // hash, drops its key and the value stays Quaternion{} while variable 5 takes its key, even
    // though the kind changes from float to angle.
    emulator.variable_by_id[GEIST_UNBOUND_ORIENTATION] = emulator.variables.size();
    emulator.variables.push_back({Quaternion{}, GEIST_UNBOUND_ORIENTATION, 4});

    emulator.apply_key({5, GeistAngle{0.5f, 0.5f}});
    EXPECT_EQ(*emulator.lookup(5), GeistValue{GeistAngle(0.5f, 0.5f)});
    emulator.apply_key({GEIST_UNBOUND_ORIENTATION, Quaternion{1, 0, 0, 0}});
    EXPECT_EQ(*emulator.lookup(GEIST_UNBOUND_ORIENTATION), GeistValue{Quaternion{}});
}

TEST(GeistEmulator, KeySettersAppendEveryKeyInCallOrder) {
    GeistEmulator emulator;
    // Two keys for the same id in one entry are both kept; the first argument picks the list in
    // keys.
    emulator.set_float_key(3, 10, 1.0f);
    emulator.set_float_key(3, 10, 2.0f);
    emulator.set_vector3_key(3, 11, {1, 2, 3});
    emulator.set_angle_key(4, 12, 0.25f, 0.75f);
    emulator.set_quaternion_key(4, 13, {0, 0, 1, 0});
    EXPECT_EQ(emulator.keys[3], (std::vector<GeistKey>{{10, 1.0f}, {10, 2.0f}, {11, Vector3{1, 2, 3}}}));
    EXPECT_EQ(emulator.keys[4], (std::vector<GeistKey>{{12, GeistAngle{0.25f, 0.75f}}, {13, Quaternion{0, 0, 1, 0}}}));
}

TEST(GeistEmulator, SkeletonMapsSkipUnnamedBonesAndLetLaterNamesWin) {
    GeistEmulator emulator;
    // Bone 1 has no name, so "c" (parent 1) gets no parent; the second "d" (parent 2, "c")
    // overwrites the first, leaving three names.
    emulator.set_skeleton(std::vector<quarn::Bone>{bone("a", -1, {1, 0, 0}), bone(std::nullopt, 0), bone("c", 1),
                                                   bone("d", 0), bone("d", 2, {0, 5, 0})});
    EXPECT_EQ(emulator.bind_poses.size(), 3u);
    EXPECT_EQ(emulator.bind_poses.at("a").position, Vector3(1, 0, 0));
    EXPECT_EQ(emulator.bind_poses.at("a").rotation, Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    EXPECT_EQ(emulator.bone_parents.at("a"), std::nullopt);
    EXPECT_EQ(emulator.bone_parents.at("c"), std::nullopt);  // its parent has no name
    EXPECT_EQ(emulator.bone_parents.at("d"), "c");
    EXPECT_EQ(emulator.bind_poses.at("d").position, Vector3(0, 5, 0));
}

TEST(GeistEmulator, SecondSkeletonReplacesBoneMapsOnly) {
    GeistEmulator emulator = emulator_with({{1, 1.0f}});
    emulator.set_float_key(0, 1, 2.0f);
    emulator.set_skeleton(std::vector<quarn::Bone>{bone("a", -1), bone("b", 0)});
    // The second skeleton replaces both bone maps wholesale, while the variable and key added
    // before stay.
    emulator.set_skeleton(std::vector<quarn::Bone>{bone("x", -1)});
    EXPECT_EQ(emulator.bind_poses.size(), 1u);
    EXPECT_EQ(emulator.bone_parents.size(), 1u);
    EXPECT_TRUE(emulator.bind_poses.contains("x"));
    EXPECT_EQ(emulator.variables.size(), 1u);
    EXPECT_EQ(emulator.keys[0].size(), 1u);
}

}  // namespace
}  // namespace ombrel
