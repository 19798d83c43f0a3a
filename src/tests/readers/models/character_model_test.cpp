/*
 * Checks how deform-model entries of a character are read against a rig: the name-to-rig table,
 * the merge of a model's embedded bones into the rig, and the decoding of four- and seven-weight
 * skinning. The CharacterModelTest fixture registers a four-bone rig. Each test then builds a
 * DeformModelResource, turns it into entry bytes with deform_model_resource and reads them with
 * read_deform_model. A vertex byte or 9-bit index, plus the mesh's bone base, picks a name in the
 * model's bone list, and that name picks the rig or merged-skeleton index. Damaged or cut input
 * must end in Unsupported or an unexpected-EOF error, never a model.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "src/readers/models/character_model_asset.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/readers/skeleton_asset.hpp"
#include "src/tests/fixtures/skinned_model_resources.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// The fixture registers RIG under this id, and RowsShareTheGamesRigs expects it to be the rig with
// the most rows.
constexpr std::uint64_t SOLDIER_RIG = 0x260EF5A205F8E415;  // the rig of "gn_" and 16 more rows

// Rows are scanned in order and the first row whose prefix begins the name wins, so an earlier,
// longer prefix beats a later, shorter one. The name must be at least as long as the prefix and
// match it byte for byte; a name equal to the whole prefix also matches.
TEST(CharacterRigTable, FirstRowWhosePrefixBeginsTheName) {
    struct Case {
        std::string_view name;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {"priest_antonio_01", 40},                                             // before row 41's "priest_"
        {"priest_02", 41},         {"gizeh_female_02", 31},                    // "gizeh_fem_" is not its prefix
        {"gizeh_fem_03", 30},      {"sukhothai_female_01", 61},  {"belt", 0},  // the whole name
        {"beltbuckle", 0},         {"civilian_tents", 44},       {"nun_", 72},
        {"gn", std::nullopt},                                     // shorter than "gn_"
        {"g", std::nullopt},       {"GN_soldier", std::nullopt},  // bytewise, case-sensitive
        {"", std::nullopt},        {"zombie_", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // find_character_rig returns the row index, or nullopt when no row matches, the empty name
        // included.
        EXPECT_EQ(find_character_rig(c.name), c.row);
    }
}

TEST(CharacterRigTable, RowsShareTheGamesRigs) {
    std::map<std::uint64_t, int> rows_per_rig;
    // operator[] starts a missing id at zero, so each row adds one to its rig's total.
    for (const auto& row : CHARACTER_RIG_TABLE) ++rows_per_rig[row.rig_id];
    EXPECT_EQ(rows_per_rig.size(), 46u);
    // The six rigs used by more than one row, with their row counts: 33 rows in all.
    const std::pair<std::uint64_t, int> shared[] = {
        {0x260EF5A205F8E415, 17}, {0x0D67DAE187F3703F, 5}, {0xCB07337EF9095919, 4},
        {0x62F71934250A91E4, 3},  {0xC04D826AA3DF7612, 2}, {0xE1DD82FCC9EB77D5, 2},
    };
    int shared_rows = 0;
    for (const auto& [id, rows] : shared) {
        EXPECT_EQ(rows_per_rig[id], rows) << std::hex << id;
        shared_rows += rows;
    }
    // Every rig outside the list must then own exactly one row: 46 - 6 = 40 single-row rigs, so
    // when this holds the table has 33 + 40 = 73 rows.
    EXPECT_EQ(CHARACTER_RIG_TABLE.size() - shared_rows, rows_per_rig.size() - std::size(shared));
}

// Only the name, the parent index (-1 for none) and an x offset are set; every other field keeps
// its default.
quarn::Bone bone(std::optional<std::string> name, std::int32_t parent, float x = 0.0f) {
    quarn::Bone b;
    b.name = std::move(name);
    b.parent = parent;
    b.local_position = {x, 0.0f, 0.0f};
    return b;
}

// Names in skeleton order, unnamed bones as nullopt, so a whole merge result compares in one
// check.
std::vector<std::optional<std::string>> names_of(const quarn::Skeleton& skeleton) {
    std::vector<std::optional<std::string>> names;
    for (const auto& b : skeleton.bones) names.push_back(b.name);
    return names;
}

// Rig bones keep their indices and data. A model bone is appended only when its name, or for an
// unnamed bone the fact of being unnamed, is not yet in the result and its parent comes earlier
// and was kept. Its parent index is then rewritten to that parent's merged position.
TEST(MergeSkeleton, AddsTheModelsOwnBonesUnderTheirParents) {
    quarn::Skeleton rig;
    rig.bones = {bone("root", -1, 1.0f), bone("leftleg", 0, 2.0f)};
    rig.constraints.emplace_back().name = "old";
    rig.ik_handles.emplace_back().name = "leg_ik";
    quarn::Skeleton model;
    model.bones = {
        bone("root", -1, 50.0f),           // present: the rig's stays
        bone("leftknee_hybrid", 0, 3.0f),  // under root
        bone("lost", 5),                   // its parent comes later: left out
        bone("lost_child", 2),             // its parent was left out
        bone("extra_root", -1, 7.0f),
        bone("found", 0, 4.0f),
        bone(std::nullopt, 5),     // the first unnamed bone, under "found"
        bone(std::nullopt, 0),     // present: the result has an unnamed bone
        bone("under_unnamed", 6),  // parent unnamed: the first unnamed bone of the result
    };
    const auto merged = merge_skeleton(rig, model);
    EXPECT_EQ(names_of(merged),
              (std::vector<std::optional<std::string>>{"root", "leftleg", "leftknee_hybrid", "extra_root", "found",
                                                       std::nullopt, "under_unnamed"}));
    // found's model parent 0 is root, merged 0; under_unnamed's model parent 6 is the first
    // unnamed model bone, which lands at merged index 5.
    const std::int32_t parents[] = {-1, 0, 0, -1, 0, 4, 5};
    for (std::size_t i = 0; i < merged.bones.size(); ++i) EXPECT_EQ(merged.bones[i].parent, parents[i]) << i;
    // root keeps the rig's x of 1, not the model's 50.
    EXPECT_EQ(merged.bones[0].local_position.x, 1.0f);
    // World transforms are recomputed over the merged parents.
    EXPECT_EQ(merged.bones[4].world_position.x, 5.0f);
    // under_unnamed: its local 0, plus the unnamed bone's 0, plus found's world 5 (root 1 + found
    // 4) gives 5.
    EXPECT_EQ(merged.bones[6].world_position.x, 5.0f);
    // The rig's IK handles pass through unchanged.
    EXPECT_EQ(merged.ik_handles, rig.ik_handles);
    // The old constraints go; the knee's two hybrid constraints towards "leftleg" come.
    ASSERT_EQ(merged.constraints.size(), 2u);
    EXPECT_EQ(merged.constraints[0].kind, quarn::ConstraintKind::Point);
    EXPECT_EQ(merged.constraints[1].kind, quarn::ConstraintKind::Orient);
    for (const auto& constraint : merged.constraints) {
        // 2 is leftknee_hybrid's merged index and 1 is leftleg's.
        EXPECT_EQ(constraint.constraint_bone, 2u);
        EXPECT_EQ(constraint.target_bone, 1u);
    }
}

// The seven 9-bit indices packed as the bone-index stream holds them.
std::uint64_t bone_word(const std::array<std::uint16_t, 7>& i) {
    // lo holds i0 at bits 23-31, i1 at 14-22, i2 at 5-13 and the top five bits of i3 at 0-4; for
    // i3 = 0x1AB those are 0x1A.
    const std::uint64_t lo =
        std::uint64_t{i[0]} << 23 | std::uint64_t{i[1]} << 14 | std::uint64_t{i[2]} << 5 | i[3] >> 4;
    // hi holds the low four bits of i3 at 28-31 (0xB for 0x1AB), i4 at 19-27, i5 at 10-18 and i6
    // at 0-8, leaving bit 9 clear.
    const std::uint64_t hi =
        std::uint64_t{i[3] & 0xFu} << 28 | std::uint64_t{i[4]} << 19 | std::uint64_t{i[5]} << 10 | i[6];
    // lo fills the low 32 bits and hi the high 32; every index used below stays within 9 bits, at
    // most 511.
    return hi << 32 | lo;
}

// Rig indices: root 0, spine 1 under root, head 2 under spine, leftleg 3 under root.
const SkeletonResource RIG{.bones = {{"root"}, {"spine", 0}, {"head", 1}, {"leftleg", 0}}};

SkinnedVertex vertex(std::uint16_t n) {
    // Each field derives from n so vertices stay distinguishable. For n = 2 the position is {2, 4,
    // 7}, the normal {102, 128, 200}, the first UV {600, 5} and the second UV {9, 2}.
    return {.position = {n, static_cast<std::uint16_t>(2 * n), 7},
            .normal = {static_cast<std::uint8_t>(100 + n), 128, 200},
            .uv = {static_cast<std::uint16_t>(300 * n), 5},
            .uv1 = {9, static_cast<std::uint16_t>(n)}};
}

class CharacterModelTest : public testing::Test {
protected:
    // Every test reads against RIG, registered under SOLDIER_RIG before the test body runs.
    CharacterModelTest() { game.add_skeleton(SOLDIER_RIG, RIG); }

    ReadResult<quarn::Model> read(const BuiltModel& built) {
        // ++hash gives each read its own hash, starting at 0x201, so the repeated reads in the
        // loops below never share one.
        return read_deform_model(game.context(), game.deform_model(built, ++hash));
    }

    SkinnedModelGame game;
    std::uint64_t hash = 0x200;
};

// Reads slots 0 to max_weights() - 1 of one vertex: four pairs for a four-weight mesh, seven for a
// seven-weight one.
std::vector<quarn::VertexWeight> weights_of(const quarn::Mesh& mesh, std::uint64_t vertex) {
    std::vector<quarn::VertexWeight> weights;
    for (std::uint64_t slot = 0; slot < mesh.vertices.max_weights(); ++slot)
        weights.push_back(mesh.vertices.weight(vertex, slot));
    return weights;
}

TEST_F(CharacterModelTest, FourWeightsThroughTheModelsBoneNamesOnTheRig) {
    // bone_base 1 shifts every bone byte by one into the model's name list. The position and UV
    // bias and scale feed unpack_coordinate in the checks below.
    SkinnedMesh mesh{.material = "models/coat",
                     .bone_base = 1,
                     .position_bias = {0.5f, 1.0f, -1.0f},
                     .position_scale = 3.0f,
                     .uv_bias = {0.0f, 1.0f},
                     .uv_scale = 0.5f,
                     .vertices = {vertex(0), vertex(1), vertex(2)},
                     .faces = {{0, 1, 2}}};
    mesh.vertices[0].bytes4 = {0, 1, 2, 0};  // no weight bits: the zero slots keep their bones
    // Bytes 2, 2, 0, 1 plus base 1 give model bones 3, 3, 1, 2: leftleg, leftleg, head, spine,
    // which are rig bones 3, 3, 2, 1.
    mesh.vertices[1].bytes4 = {2, 2, 0, 1};
    // Sets weight bits in the top byte and in bits 24-27. The expected weights come from
    // unpack_weights on this same word, so the test checks the bone routing, not the weight
    // formula.
    mesh.vertices[1].word = std::uint64_t{127} << 56 | std::uint64_t{0xF} << 24;
    const DeformModelResource resource{
        .bones = {"root", "head", "spine", "leftleg"}, .meshes = {mesh}, .table = {.two_uv_layers = true}};
    auto model = read(deform_model_resource(resource));
    ASSERT_TRUE(model.has_value());

    // No embedded skeleton: the rig as it loads, with its own constraints.
    auto rig_bytes = skeleton_resource(RIG).bytes;
    // The expected skeleton comes from reading RIG's own bytes with read_skeleton, its constraints
    // included.
    quarn::ByteCursor rig_cursor(rig_bytes);
    EXPECT_EQ(model->skeleton, read_skeleton(rig_cursor)->skeleton);
    EXPECT_EQ(model->materials.size(), 1u);
    ASSERT_EQ(model->meshes.size(), 1u);
    const auto& result = model->meshes[0];
    // An index into model->materials; the only material gets 0.
    EXPECT_EQ(result.material, 0u);
    EXPECT_TRUE(result.blend_shapes.empty());
    ASSERT_EQ(result.vertices.len(), 3u);
    EXPECT_EQ(result.vertices.uv_layers(), 2u);
    for (std::uint64_t v = 0; v < 3; ++v) {
        const auto& f = mesh.vertices[v];
        // Each axis is unpacked with the mesh's scale 3 and its own bias component.
        EXPECT_EQ(result.vertices.position(v), (quarn::Vector3{unpack_coordinate(f.position[0], 3.0f, 0.5f),
                                                               unpack_coordinate(f.position[1], 3.0f, 1.0f),
                                                               unpack_coordinate(f.position[2], 3.0f, -1.0f)}));
        // The three normal bytes form one word with byte 0 lowest, as unpack_normal takes it.
        EXPECT_EQ(result.vertices.normal(v), unpack_normal(f.normal[0] | f.normal[1] << 8 | f.normal[2] << 16));
        // Both UV layers use the mesh's uv_scale 0.5 and uv_bias.
        EXPECT_EQ(result.vertices.uv(v, 0),
                  (quarn::Vector2{unpack_coordinate(f.uv[0], 0.5f, 0.0f), unpack_coordinate(f.uv[1], 0.5f, 1.0f)}));
        EXPECT_EQ(result.vertices.uv(v, 1),
                  (quarn::Vector2{unpack_coordinate(f.uv1[0], 0.5f, 0.0f), unpack_coordinate(f.uv1[1], 0.5f, 1.0f)}));
    }
    EXPECT_EQ(result.faces, (quarn::FaceBuffer{{0, 1, 2}}));
    // Bone base 1 over the model's names root, head, spine, leftleg (rig bones 0, 2, 1, 3).
    using W = quarn::VertexWeight;
    // Bytes 0, 1, 2, 0 plus base 1 name head, spine, leftleg, head, which are rig 2, 1, 3, 2. A
    // zero word gives the whole weight to the first slot.
    EXPECT_EQ(weights_of(result, 0), (std::vector<W>{{2, 1.0f}, {1, 0.0f}, {3, 0.0f}, {2, 0.0f}}));
    const auto w = unpack_weights(mesh.vertices[1].word);
    EXPECT_EQ(weights_of(result, 1), (std::vector<W>{{3, w[0]}, {3, w[1]}, {2, w[2]}, {1, w[3]}}));
}

TEST_F(CharacterModelTest, SevenWeightsOnTheMergedSkeleton) {
    // The embedded skeleton adds "jaw" under "head"; the model's names reach it.
    const SkeletonResource embedded{.bones = {{"root"}, {"head", 0}, {"jaw", 1, {}, {1, 1, 1}, {0, 0, 2}}}};
    // No bone_base is given, so this mesh's bytes index the name list directly.
    SkinnedMesh four{.material = "models/a", .vertices = {vertex(0)}, .faces = {}};
    four.vertices[0].bytes4 = {3, 0, 0, 0};
    // With seven weights the bone indices come from the 9-bit bone word instead of the four bytes.
    SkinnedMesh seven{.material = "models/b",
                      .bone_base = 1,
                      .weights_per_vertex = 7,
                      .vertices = {vertex(1), vertex(2)},
                      .faces = {{1, 0, 1}}};
    // Vertex 0: bone word 0, every slot names model bone 1 + 0.
    seven.vertices[0].bytes4 = {255, 0, 0, 0};
    // Vertex 1: one index per slot, the last ones at the edge of the bone names.
    seven.vertices[1].bone_word = bone_word({0, 1, 2, 3, 0, 2, 3});
    // Here the four bytes are weight bits, passed to unpack_weights7 below, and name no bones.
    seven.vertices[1].bytes4 = {10, 20, 30, 40};
    // Bits 24-31 and 56-63 of the normal word carry the bits of the last two weights.
    seven.vertices[1].word = std::uint64_t{50} << 24 | std::uint64_t{60} << 56;
    const DeformModelResource resource{.character = "vatican_guard",
                                       .bones = {"head", "jaw", "root", "spine", "leftleg"},
                                       .meshes = {four, seven},
                                       .table_count = 3,  // only the first is used
                                       .embedded = skeleton_resource(embedded).bytes};
    auto model = read(deform_model_resource(resource));
    ASSERT_TRUE(model.has_value());

    // The rig's four bones plus jaw.
    ASSERT_EQ(model->skeleton.bones.size(), 5u);
    EXPECT_EQ(model->skeleton.bones[4].name, "jaw");
    // Parent 2 is the rig's head, not the embedded head's index 1.
    EXPECT_EQ(model->skeleton.bones[4].parent, 2);
    ASSERT_EQ(model->meshes.size(), 2u);
    // The two material names give two entries, so the second mesh points at material 1.
    EXPECT_EQ(model->meshes[1].material, 1u);
    // The first mesh sets no weights_per_vertex and keeps four slots.
    EXPECT_EQ(model->meshes[0].vertices.max_weights(), 4u);
    // Byte 3 names model bone "spine", byte 0 "head".
    EXPECT_EQ(weights_of(model->meshes[0], 0),
              (std::vector<quarn::VertexWeight>{{1, 1.0f}, {2, 0.0f}, {2, 0.0f}, {2, 0.0f}}));
    const auto& mesh = model->meshes[1];
    ASSERT_EQ(mesh.vertices.max_weights(), 7u);
    // This table has no two_uv_layers, so there is one layer.
    EXPECT_EQ(mesh.vertices.uv_layers(), 1u);
    // Model bones head, jaw, root, spine, leftleg are skeleton bones 2, 4, 0, 1, 3.
    const auto w0 = unpack_weights7(0xFF, 0);
    std::vector<quarn::VertexWeight> expected;
    // Bone word 0 plus base 1 names model bone 1, jaw, which is skeleton bone 4, in every slot.
    for (float weight : w0) expected.push_back({4, weight});
    EXPECT_EQ(weights_of(mesh, 0), expected);
    // The four bytes are combined with byte 0 lowest, as the reader sees them.
    const auto w1 = unpack_weights7(10 | 20 << 8 | 30 << 16 | 40 << 24, seven.vertices[1].word);
    // Indices 0, 1, 2, 3, 0, 2, 3 plus base 1 name jaw, root, spine, leftleg, jaw, spine, leftleg.
    // Index 3 + 1 = 4 is the last name.
    const std::uint16_t bones[] = {4, 0, 1, 3, 4, 1, 3};
    expected.clear();
    for (std::size_t j = 0; j < 7; ++j) expected.push_back({bones[j], w1[j]});
    EXPECT_EQ(weights_of(mesh, 1), expected);
    EXPECT_EQ(mesh.faces, (quarn::FaceBuffer{{1, 0, 1}}));
}

// Each case changes one field of the base resource built in the loop. Problems with the name, rig,
// marker, table, bones or weight count are Unsupported; a face past the vertices or a cut embedded
// skeleton is unexpected EOF.
TEST_F(CharacterModelTest, DamagedOrForeignDataIsAnError) {
    struct Case {
        const char* what;
        std::function<void(DeformModelResource&)> change;
        ReadError error;
    };
    const ReadError unsupported = ReadError::Unsupported{};
    const Case cases[] = {
        {"no rig row for the name", [](auto& r) { r.character = "zombie_01"; }, unsupported},
        {"rig not catalogued", [](auto& r) { r.character = "nun_01"; }, unsupported},
        {"rig id of a material", [](auto& r) { r.character = "gina_01"; }, unsupported},
        {"byte before a record", [](auto& r) { r.record_marker = 0; }, unsupported},
        {"no stream table", [](auto& r) { r.table_count = 0; }, unsupported},
        {"bone name the skeleton lacks", [](auto& r) { r.bones.push_back("tail"); }, unsupported},
        {"five weights per vertex", [](auto& r) { r.meshes[0].weights_per_vertex = 5; }, unsupported},
        {"bone byte past the names",
         [](auto& r) {
             // Byte 3 with bone base 0 is past the three names, whose indices are 0-2.
             r.meshes[0].vertices[0].bytes4 = {0, 0, 0, 3};
         },
         unsupported},
        {"seven-weight index past the names",
         [](auto& r) {
             r.meshes[0].weights_per_vertex = 7;
             // 511, the largest 9-bit index, is far past the three names.
             r.meshes[0].vertices[0].bone_word = bone_word({0, 0, 0, 0, 0, 0, 511});
         },
         unsupported},
        {"face past the vertices",
         [](auto& r) {
             // Vertex index 1 in a mesh of one vertex fails as unexpected EOF, not Unsupported.
             r.meshes[0].faces = {{0, 0, 1}};
         },
         IoError::unexpected_eof()},
        {"embedded skeleton cut short",
         [](auto& r) {
             r.embedded = skeleton_resource(RIG).bytes;
             // Only 60 bytes of RIG's skeleton remain, so the embedded read runs out.
             r.embedded.resize(60);
         },
         IoError::unexpected_eof()},
    };
    // Registers a material record under the id the "gina_01" case resolves to, so its rig lookup
    // finds an asset of another kind.
    game.add_asset(0x3185D1698C49271D, MaterialRecord{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt each iteration so no case's change carries into the next one.
        DeformModelResource resource{.bones = {"root", "spine", "head"},
                                     .meshes = {{.material = "m", .vertices = {vertex(0)}, .faces = {{0, 0, 0}}}}};
        c.change(resource);
        // The whole result is compared, so a success or a different error both fail the case.
        EXPECT_EQ(read(deform_model_resource(resource)), std::unexpected(c.error));
    }
}

TEST_F(CharacterModelTest, EntryCutShortAnywhere) {
    // The smallest resource: one bone, one mesh, one vertex.
    const DeformModelResource resource{.bones = {"root"}, .meshes = {{.vertices = {vertex(0)}}}};
    auto built = deform_model_resource(resource);
    const auto full = built.entry.size();
    // Cuts one byte short, four short, at half and down to five bytes; each cut must end in
    // unexpected EOF.
    for (std::size_t cut : {full - 1, full - 4, full / 2, std::size_t{5}}) {
        SCOPED_TRACE(cut);
        built.entry.resize(cut);
        EXPECT_EQ(read(built), std::unexpected(ReadError{IoError::unexpected_eof()}));
        // resize shrank the entry in place, so it is rebuilt to take the next cut from the full
        // size.
        built = deform_model_resource(resource);
    }
}

}  // namespace
}  // namespace ombrel
