/*
 * Checks that read_spawn_position, read_spawn_orientation and read_spawn_scale take values from an
 * entity's "edit" item. When a value is absent or unusable, they fall back to the origin, the
 * identity rotation and unit scale. Each case wraps its edit text in braces, parses it with
 * Decl::parse_block, and passes the block's first item to all three readers. The results are
 * flattened to arrays, so each component is compared exactly. The orientation cases cover every
 * branch of the matrix-to-quaternion conversion, as well as degenerate matrices.
 */
#include "src/readers/entity_placement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace ombrel {
namespace {

using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>;

// Flattening to std::array lets EXPECT_EQ compare all components exactly and print them on
// failure. Quaternions are ordered x, y, z, w.
Vec3 components(quarn::Vector3 v) { return {v.x, v.y, v.z}; }
Quat components(quarn::Quaternion q) { return {q.x, q.y, q.z, q.w}; }

struct Case {
    std::string_view edit;  // the text of the entity's "edit" item
    Vec3 position;
    Quat rotation;
    Vec3 scale;
};

constexpr Vec3 ORIGIN{0, 0, 0};
constexpr Vec3 UNIT{1, 1, 1};
// w comes last here, matching the order used by components().
constexpr Quat IDENTITY{0, 0, 0, 1};

// Rows of a spawnOrientation matrix block.
std::string rows(std::string_view r0, std::string_view r1, std::string_view r2) {
    // Builds nested mat[0], mat[1] and mat[2] blocks inside spawnOrientation. Each argument is the
    // item text of one row and may be empty.
    return "edit = { spawnOrientation = { mat = { mat[0] = { " + std::string(r0) + " } mat[1] = { " + std::string(r1) +
           " } mat[2] = { " + std::string(r2) + " } } } }";
}

TEST(EntityPlacement, ReadsSpawnValuesWithDefaults) {
    const std::string half_turn_x = rows("x = 1; y = 0; z = 0;", "x = 0; y = -1; z = 0;", "x = 0; y = 0; z = -1;");
    const std::string half_turn_y = rows("x = -1; y = 0; z = 0;", "x = 0; y = 1; z = 0;", "x = 0; y = 0; z = -1;");
    const std::string half_turn_z = rows("x = -1; y = 0; z = 0;", "x = 0; y = -1; z = 0;", "x = 0; y = 0; z = 1;");
    // A quarter turn about z is expected to give (0, 0, 0.70710677, 0.70710677), which is sin and
    // cos of 45 degrees.
    const std::string quarter_turn_z = rows("x = 0; y = 1; z = 0;", "x = -1; y = 0; z = 0;", "x = 0; y = 0; z = 1;");
    // Scaled and mirrored matrices are both expected to give the identity rotation.
    const std::string scaled = rows("x = 2;", "y = 3;", "z = 4;");
    const std::string mirrored = rows("x = -1; y = 0; z = 0;", "x = 0; y = 1; z = 0;", "x = 0; y = 0; z = 1;");
    // An all-zero matrix is expected to give (0, 0, 0, 0.5) rather than a unit quaternion.
    const std::string zero = rows("x = 0; y = 0; z = 0;", "x = 0; y = 0; z = 0;", "x = 0; y = 0; z = 0;");
    // Rows shorter than 2^-23 are not normalised.
    const std::string tiny = rows("x = 1e-8;", "x = 0; y = 1e-8;", "x = 0; z = 1e-8;");
    // A row's missing components come from that row of the identity: (1, 1, 0) here.
    const std::string partial_row = rows("y = 1;", "", "");

    // 16777217 is 2^24 + 1, which a float cannot hold, so it reads as the nearest float, 16777216.
    // A key written with a capital S is not matched.
    const Case cases[] = {
        {"edit = { }", ORIGIN, IDENTITY, UNIT},
        {"edit = 5;", ORIGIN, IDENTITY, UNIT},
        {"edit = { other = { x = 1; } }", ORIGIN, IDENTITY, UNIT},
        {"edit = { spawnPosition = { x = 5; } }", {5, 0, 0}, IDENTITY, UNIT},
        {"edit = { spawnPosition = { x = 5.0; y = -2; z = $0x4000000000000000; } }", {5, -2, 2}, IDENTITY, UNIT},
        {"edit = { spawnPosition = { x = 16777217; } }", {16777216, 0, 0}, IDENTITY, UNIT},
        {"edit = { spawnScale = { z = 2; } }", ORIGIN, IDENTITY, {1, 1, 2}},
        {"edit = { spawnScale = { x = true; y = NULL; z = \"3\"; } }", ORIGIN, IDENTITY, UNIT},
        {"edit = { SpawnPosition = { x = 5; } }", ORIGIN, IDENTITY, UNIT},
        // Only the first item of a key counts, also when its value is of no use.
        {"edit = { spawnPosition = { x = \"t\"; x = 3; } }", ORIGIN, IDENTITY, UNIT},
        {"edit = { spawnPosition = 4; spawnPosition = { x = 1; } }", ORIGIN, IDENTITY, UNIT},
        {"edit = { spawnOrientation = { mat = { } } }", ORIGIN, IDENTITY, UNIT},
        {"edit = { spawnOrientation = { mat = 1; } }", ORIGIN, IDENTITY, UNIT},
        {"edit = { spawnOrientation = { } }", ORIGIN, IDENTITY, UNIT},
        {scaled, ORIGIN, IDENTITY, UNIT},
        {mirrored, ORIGIN, IDENTITY, UNIT},
        {quarter_turn_z, ORIGIN, {0, 0, 0.70710677f, 0.70710677f}, UNIT},
        // One case per branch of the conversion; equal diagonal values take the later branch.
        {half_turn_x, ORIGIN, {1, 0, 0, 0}, UNIT},
        {half_turn_y, ORIGIN, {0, 1, 0, 0}, UNIT},
        {half_turn_z, ORIGIN, {0, 0, 1, 0}, UNIT},
        {zero, ORIGIN, {0, 0, 0, 0.5f}, UNIT},
        {tiny, ORIGIN, {0, 0, 0, 0.5f}, UNIT},
        {partial_row, ORIGIN, {0, 0, 0.183627382f, 0.96269244f}, UNIT},
    };
    for (const Case& c : cases) {
        const std::string text = "{ " + std::string(c.edit) + " }";
        const auto parsed = Decl::parse_block(text, std::nullopt, false);
        // The first item of the wrapped block is the edit item itself, whatever its value.
        ASSERT_TRUE(parsed.block && !parsed.block->items.empty()) << c.edit;
        const DeclItem& edit = parsed.block->items.front();
        EXPECT_EQ(components(read_spawn_position(edit)), c.position) << c.edit;
        EXPECT_EQ(components(read_spawn_orientation(edit)), c.rotation) << c.edit;
        EXPECT_EQ(components(read_spawn_scale(edit)), c.scale) << c.edit;
    }
}

}  // namespace
}  // namespace ombrel
