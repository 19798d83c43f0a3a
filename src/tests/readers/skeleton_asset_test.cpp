/*
 * Tests the skeleton reader on bytes laid out by skeleton_resource. read_skeleton turns bone
 * tables of names, parents, rotations, scales and positions into bones with world transforms
 * composed along the parent chain. It also adds hybrid constraints for helper bones whose driver
 * bone exists. The tests also cover the table-size and name-shift helpers, the rejection of cut or
 * damaged data, add_hybrid_constraint called directly, and load_skeleton, which reads the same
 * bytes through a ResourceLocation.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/readers/skeleton_asset.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/skeleton_resources.hpp"

namespace ombrel {
namespace {

using fixtures::SkeletonBone;
using fixtures::SkeletonResource;
using quarn::ConstraintKind;
using quarn::IoError;

// Reads from a bare cursor, so most tests skip archives and locations.
ReadResult<LoadedSkeleton> read_bytes(std::vector<std::uint8_t> bytes) {
    quarn::ByteCursor cursor(std::move(bytes));
    return read_skeleton(cursor);
}

// The tolerance absorbs the rounding that rotating by √½ brings into world positions.
void expect_near(const quarn::Vector3& actual, const quarn::Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Sets only the names; parents and transforms keep SkeletonBone's defaults.
std::vector<SkeletonBone> bones_named(const std::vector<std::string>& names) {
    std::vector<SkeletonBone> bones;
    for (const auto& name : names) bones.push_back({.name = name});
    return bones;
}

TEST(SkeletonRead, ChainOfBonesWithWorldTransforms) {
    const float half = std::sqrt(0.5f);
    // (0, 0, √½, √½) is a 90° turn about z.
    const quarn::Quaternion quarter_turn_z{0.0f, 0.0f, half, half};
    const auto built = fixtures::skeleton_resource({
        .bones = {{"Root", -1, quarter_turn_z, {1, 1, 1}, {1, 0, 0}},
                  {"", 0, {}, {2, 2, 2}, {2, 0, 0}},
                  {"Spine_01", 1, {}, {1, 1, 1}, {1, 0, 0}}},
        .signature = 0x1122334455667788,
    });
    auto read = read_bytes(built.bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->signature, 0x1122334455667788u);

    const auto& bones = read->skeleton.bones;
    ASSERT_EQ(bones.size(), 3u);
    // Names are lower-cased on read, and an empty name comes back as nullopt.
    EXPECT_EQ(bones[0].name, "root");
    EXPECT_EQ(bones[1].name, std::nullopt);
    EXPECT_EQ(bones[2].name, "spine_01");
    EXPECT_EQ(bones[0].parent, -1);
    EXPECT_EQ(bones[2].parent, 1);
    EXPECT_EQ(bones[1].local_scale, (quarn::Vector3{2, 2, 2}));
    EXPECT_EQ(bones[1].local_position, (quarn::Vector3{2, 0, 0}));
    for (const auto& bone : bones) EXPECT_TRUE(bone.segment_scale_compensate);

    // The quarter turn maps x to y; the middle bone's scale doubles the last bone's offset.
    expect_near(bones[0].world_position, {1, 0, 0});
    // Bone 1's offset (2,0,0) under the root's unit scale and quarter turn becomes (0,2,0), so it
    // sits at (1,2,0). Bone 2's offset (1,0,0) is doubled by bone 1's scale to (2,0,0) and turned
    // to (0,2,0), so it sits at (1,4,0).
    expect_near(bones[1].world_position, {1, 2, 0});
    expect_near(bones[2].world_position, {1, 4, 0});
    // World scale multiplies 1·2·1 = 2. World rotation is just the root's quarter turn, because
    // the other bones have identity rotation.
    expect_near(bones[2].world_scale, {2, 2, 2});
    EXPECT_NEAR(bones[2].world_rotation.z, half, 1e-6f);
    EXPECT_NEAR(bones[2].world_rotation.w, half, 1e-6f);

    EXPECT_TRUE(read->skeleton.ik_handles.empty());
    EXPECT_TRUE(read->skeleton.constraints.empty());
}

// Tables hold the bone count rounded up to 8; the names sit 4 × C rounded up to 32 behind their
// base's lead. The fixture lays the data out that way with filler in the gaps.
TEST(SkeletonRead, TableSizesAndNameShiftFollowTheCounts) {
    struct Case {
        std::uint16_t bones;
        std::uint16_t name_shift_count;
        std::uint16_t table_size;
        std::uint32_t name_shift;
    };
    // Tables round the bone count up to 8: 3→8, 8→8, 9→16, 1→8. The name shift rounds 4·C up to
    // 32: C=0→0, C=1 gives 4→32, C=8 gives 32→32, C=9 gives 36→64.
    for (const Case c : {Case{3, 0, 8, 0}, Case{8, 1, 8, 32}, Case{9, 8, 16, 32}, Case{1, 9, 8, 64}}) {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, C " << c.name_shift_count);
        EXPECT_EQ(skeleton_table_size(c.bones), c.table_size);
        EXPECT_EQ(skeleton_name_shift(c.name_shift_count), c.name_shift);

        SkeletonResource resource{.name_shift_count = c.name_shift_count};
        for (std::uint16_t i = 0; i < c.bones; ++i) {
            const float f = i;
            // Bone i stores i in rotation x, scale y and position z, with parent i−1. A table read
            // from the wrong offset therefore gives wrong numbers, not just repeated defaults.
            resource.bones.push_back(
                {"b" + std::to_string(i), static_cast<std::int16_t>(i - 1), {f, 0, 0, 1}, {1, f, 1}, {0, 0, f}});
        }
        auto built = fixtures::skeleton_resource(resource);
        auto read = read_bytes(built.bytes);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->skeleton.bones.size(), c.bones);
        for (std::uint16_t i = 0; i < c.bones; ++i) {
            const auto& bone = read->skeleton.bones[i];
            EXPECT_EQ(bone.name, "b" + std::to_string(i));
            // i − 1 is computed as int, so bone 0 expects a parent of −1.
            EXPECT_EQ(bone.parent, i - 1);
            EXPECT_EQ(bone.local_rotation.x, float(i));
            EXPECT_EQ(bone.local_scale.y, float(i));
            EXPECT_EQ(bone.local_position.z, float(i));
        }

        // The last name ends the data: one byte less is a short read.
        built.bytes.pop_back();
        EXPECT_EQ(read_bytes(built.bytes).error(), ReadError(IoError::unexpected_eof()));
    }
}

TEST(SkeletonRead, FirstWordZeroIsAnEmptySkeleton) {
    // A first u32 of zero reads as a skeleton with no bones and signature 0. Two bytes are too few
    // to hold that word.
    auto read = read_bytes({0, 0, 0, 0});
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->skeleton.bones.empty());
    EXPECT_TRUE(read->skeleton.constraints.empty());
    EXPECT_EQ(read->signature, 0u);
    EXPECT_EQ(read_bytes({0, 0}).error(), ReadError(IoError::unexpected_eof()));
}

TEST(SkeletonRead, DamagedDataIsRefused) {
    // The layout gives each table's offset, so every cut below lands inside a chosen table.
    const auto good = fixtures::skeleton_resource({.bones = bones_named({"a", "b"})});
    const auto& layout = good.layout;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ReadError error;
    };
    auto cut = [&](std::uint64_t size) {
        return std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.begin() + std::ptrdiff_t(size));
    };
    auto with = [](SkeletonResource resource) { return fixtures::skeleton_resource(resource).bytes; };
    auto bad_name = good.bytes;
    // The last byte of the data belongs to the last name, and 0xFF is never valid UTF-8.
    bad_name[layout.end - 1] = 0xFF;
    std::vector<SkeletonBone> parent_past_end = bones_named({"a", "b"});
    // With two bones, parent 2 points past the end. It is refused as a short read, not as invalid
    // data.
    parent_past_end[1].parent = 2;

    const Case cases[] = {
        {"header", cut(30), IoError::unexpected_eof()},
        {"rotations", cut(layout.rotations + 5), IoError::unexpected_eof()},
        {"parents", cut(layout.parents + 1), IoError::unexpected_eof()},
        {"names", cut(layout.names + 2), IoError::unexpected_eof()},
        {"name not UTF-8", bad_name, IoError::invalid_data()},
        {"parent past the bones", with({.bones = parent_past_end}), IoError::unexpected_eof()},
        {"table size wraps", with({.bones = bones_named({"a"}), .bone_count = 65529}), IoError::unexpected_eof()},
        {"largest count, little data", with({.bones = bones_named({"a"}), .bone_count = 65528}),
         IoError::unexpected_eof()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = read_bytes(c.bytes);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
}

// Expected constraint: the index of the constrained helper bone and the index of its driver.
struct ExpectedConstraint {
    ConstraintKind kind;
    std::uint64_t bone;
    std::uint64_t driver;
};

// A "_hybrid" helper bone gets constraints only when its driver bone exists, and the knee gets a
// point constraint and then an orient constraint. Names are lower-cased before matching, and only
// the first bone with a given name is used, so duplicates add nothing. Output follows a fixed
// order, not bone order: in the last case bone 2's constraint comes before bone 1's.
TEST(HybridConstraints, AddedForHelperBonesWhoseDriverExists) {
    struct Case {
        const char* what;
        std::vector<std::string> bones;
        std::vector<ExpectedConstraint> constraints;
    };
    const Case cases[] = {
        {"knee: point, then orient",
         {"leftleg", "leftknee_hybrid"},
         {{ConstraintKind::Point, 1, 0}, {ConstraintKind::Orient, 1, 0}}},
        {"no driver", {"leftarmroll_01_hybrid"}, {}},
        {"names lower-cased first, first of each used",
         {"LeftArmRoll", "leftarmroll_01_hybrid", "leftarmroll", "leftarmroll_01_hybrid"},
         {{ConstraintKind::Orient, 1, 0}}},
        {"table order",
         {"rightforearmroll1", "rightforearmroll_suk_02_hybrid", "rightforearmroll_02_hybrid", "rightleg",
          "rightknee_hybrid"},
         {{ConstraintKind::Orient, 2, 0},
          {ConstraintKind::Point, 4, 3},
          {ConstraintKind::Orient, 4, 3},
          {ConstraintKind::Orient, 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto read = read_bytes(fixtures::skeleton_resource({.bones = bones_named(c.bones)}).bytes);
        ASSERT_TRUE(read.has_value());
        const auto& constraints = read->skeleton.constraints;
        ASSERT_EQ(constraints.size(), c.constraints.size());
        for (std::size_t i = 0; i < constraints.size(); ++i) {
            EXPECT_EQ(constraints[i].kind, c.constraints[i].kind);
            EXPECT_EQ(constraints[i].constraint_bone, c.constraints[i].bone);
            EXPECT_EQ(constraints[i].target_bone, c.constraints[i].driver);
            // Constraints added by the reader carry no name and no offset, use weight 1, and skip
            // no axes.
            EXPECT_EQ(constraints[i].name, std::nullopt);
            EXPECT_EQ(constraints[i].offset, quarn::ConstraintOffset{quarn::NoOffset{}});
            EXPECT_EQ(constraints[i].weight, 1.0f);
            EXPECT_FALSE(constraints[i].skip_x || constraints[i].skip_y || constraints[i].skip_z);
        }
    }
}

TEST(HybridConstraints, NameOffsetAndSkippedAxesAreTakenAsGiven) {
    quarn::Skeleton skeleton;
    skeleton.bones.resize(3);
    skeleton.bones[0].name = "driver";
    skeleton.bones[2].name = "helper";
    // The offset argument 1 gives MaintainOffset, and "zx" skips the z and x axes but not y.
    add_hybrid_constraint(skeleton, "c", ConstraintKind::Scale, "helper", "driver", 1, "zx");
    // No bone has an empty name, since bone 1 stays unnamed, so this call adds nothing.
    add_hybrid_constraint(skeleton, "gone", ConstraintKind::Point, "helper", "", 0, "");
    ASSERT_EQ(skeleton.constraints.size(), 1u);
    const auto& constraint = skeleton.constraints[0];
    EXPECT_EQ(constraint.name, "c");
    EXPECT_EQ(constraint.kind, ConstraintKind::Scale);
    EXPECT_EQ(constraint.constraint_bone, 2u);
    EXPECT_EQ(constraint.target_bone, 0u);
    EXPECT_EQ(constraint.offset, quarn::ConstraintOffset{quarn::MaintainOffset{}});
    EXPECT_TRUE(constraint.skip_x);
    EXPECT_FALSE(constraint.skip_y);
    EXPECT_TRUE(constraint.skip_z);
}

TEST(LoadSkeleton, ReadsTheEntryAndPassesReadErrorsOn) {
    fixtures::GameFolder folder;
    const auto bytes = fixtures::skeleton_resource({.bones = bones_named({"a"}), .signature = 7}).bytes;
    ResourceLocation location;
    // The location spans the whole written file, with stored and raw sizes both equal to the byte
    // count.
    location.archive = archive_handle(folder.write("s.resources", bytes));
    location.stored_size = location.raw_size = bytes.size();

    auto loaded = load_skeleton(location);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->signature, 7u);
    ASSERT_EQ(loaded->skeleton.bones.size(), 1u);

    // When the archive file is missing, the Io error from the entry read comes back from
    // load_skeleton.
    location.archive = archive_handle(folder.path() / "missing.resources");
    auto missing = load_skeleton(location);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is<ReadError::Io>());
}

}  // namespace
}  // namespace ombrel
