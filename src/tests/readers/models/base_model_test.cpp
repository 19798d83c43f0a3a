/*
 * Checks read_base_model, which builds a skinned Model with skeleton, materials, meshes, bone
 * weights and blend shapes from a base-model entry and a streamed geometry block. two_meshes
 * describes a model resource with the fixtures; base_model_resource encodes it into a BuiltModel,
 * which holds the entry bytes and the geometry bytes, and tests can damage either before the read.
 * BaseModelTest registers the named skeleton once and registers each built model under a fresh
 * hash. The expected vertices are derived with the reader's own unpack_coordinate, unpack_normal
 * and unpack_weights. bone_remap_table is also tested directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "src/catalogue/asset_names.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/models/base_model_asset.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/skinned_model_resources.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// Root's upper-case R is expected back as "root", and spine and head each name the bone before
// them as parent.
const SkeletonResource SKELETON{.bones = {{"Root"}, {"spine", 0}, {"head", 1}}};

// Half-precision bits and their values.
constexpr std::uint16_t ONE = 0x3C00, MINUS_TWO = 0xC000, HALF = 0x3800, THREE = 0x4200, QUARTER = 0x3400;

// Each vertex gets different field values, and the bone bytes alternate 0, 1, 0, 1 with 1, 1, 0,
// 1, so a vertex read at the wrong place or with fields mixed up shows as a mismatch.
std::vector<SkinnedVertex> numbered_vertices(std::size_t count) {
    std::vector<SkinnedVertex> vertices(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto& v = vertices[i];
        const auto n = static_cast<std::uint16_t>(i);
        // 1000 * n is cast back to 16 bits, so larger indices wrap instead of growing.
        v.position = {n, static_cast<std::uint16_t>(1000 * n), static_cast<std::uint16_t>(65535 - n)};
        v.normal = {static_cast<std::uint8_t>(i % 256), 128, static_cast<std::uint8_t>(255 - i % 256)};
        v.uv = {static_cast<std::uint16_t>(3 * n), static_cast<std::uint16_t>(40000 + n)};
        v.uv1 = {static_cast<std::uint16_t>(7 * n), 9};
        v.bytes4 = {static_cast<std::uint8_t>(i % 2), 1, 0, 1};
    }
    return vertices;
}

// Mesh 0: bone base 1 and the two blend shapes, 72 vertices (a second mask group of 8); mesh 1:
// three vertices without shapes.
BaseModelResource two_meshes() {
    // The second face reaches vertices 64 to 71, so it uses the second mask group.
    SkinnedMesh first{.material = "models/body",
                      .bone_base = 1,
                      .position_bias = {1.0f, -2.0f, 0.5f},
                      .position_scale = 4.0f,
                      .uv_bias = {-1.0f, 0.25f},
                      .uv_scale = 2.0f,
                      .vertices = numbered_vertices(72),
                      .faces = {{0, 1, 2}, {71, 70, 64}}};
    // Vertex 0: bytes 0, 1, 0, 0 give bones 2, 0, 2, 2; w1 = 0.5 leaves slots 2 and 3 reset.
    first.vertices[0].bytes4 = {0, 1, 0, 0};
    // Only the top byte of the word is set; per the comment above, that gives w1 = 0.5.
    first.vertices[0].word = std::uint64_t{127} << 56;
    // Vertex 1: no weight bits, w0 = 1, slots 1 to 3 reset.
    first.vertices[1].word = 0;
    // Vertex 2: all four weights.
    first.vertices[2].word = std::uint64_t{0x7F} << 56 | std::uint64_t{0x9} << 28 | std::uint64_t{0x6} << 24;
    // The deltas are half-precision bits. smile reaches vertex 70 and blink vertices 64 and 71, so
    // both shapes need the second mask record.
    first.blend_shapes = {
        {.name = "smile", .deltas = {{3, {ONE, MINUS_TWO, HALF}}, {5, {THREE, 0, QUARTER}}, {70, {HALF, HALF, ONE}}}},
        {.name = "blink",
         .deltas = {{0, {QUARTER, ONE, 0}}, {2, {MINUS_TWO, 0, 0}}, {64, {ONE, ONE, ONE}}, {71, {0, THREE, 0}}},
         .wide = true},
    };
    // The material "models/missing" is not in the catalogue, and the test expects it to become a
    // placeholder.
    SkinnedMesh second{.material = "models/missing", .vertices = numbered_vertices(3), .faces = {{2, 1, 0}}};
    return {.remap = {2, 0, 1}, .meshes = {first, second}};
}

class BaseModelTest : public testing::Test {
protected:
    // Registered under the hash of "skeletons/base", which the fixture resource names by default;
    // the damage cases change that name to test the lookup.
    BaseModelTest() { game.add_skeleton(name_hash("skeletons/base"), SKELETON); }

    // Pre-increments the hash so every read in a looped test uses a new model hash, 0x101 first,
    // and cases never meet a model registered before.
    ReadResult<quarn::Model> read(const BuiltModel& built) {
        return read_base_model(game.context(), game.base_model(built, ++hash));
    }

    SkinnedModelGame game;
    std::uint64_t hash = 0x100;
};

// With float_uvs, the first UV layer is the raw 16-bit value as a float; the second layer is
// always unpacked with the mesh's scale and bias.
void expect_vertices(const quarn::Mesh& mesh, const SkinnedMesh& fixture, bool two_uv_layers, bool float_uvs) {
    ASSERT_EQ(mesh.vertices.len(), fixture.vertices.size());
    EXPECT_EQ(mesh.vertices.uv_layers(), two_uv_layers ? 2u : 1u);
    EXPECT_EQ(mesh.vertices.colour_layers(), 0u);
    EXPECT_EQ(mesh.vertices.max_weights(), 4u);
    for (std::uint64_t v = 0; v < fixture.vertices.size(); ++v) {
        const auto& f = fixture.vertices[v];
        const auto& bias = fixture.position_bias;
        EXPECT_EQ(mesh.vertices.position(v),
                  (quarn::Vector3{unpack_coordinate(f.position[0], fixture.position_scale, bias.x),
                                  unpack_coordinate(f.position[1], fixture.position_scale, bias.y),
                                  unpack_coordinate(f.position[2], fixture.position_scale, bias.z)}));
        // The three normal bytes are packed low byte first into one integer, the form
        // unpack_normal takes.
        EXPECT_EQ(mesh.vertices.normal(v), unpack_normal(f.normal[0] | f.normal[1] << 8 | f.normal[2] << 16));
        const auto uv = [&](std::uint16_t value, float bias) {
            return float_uvs ? static_cast<float>(value) : unpack_coordinate(value, fixture.uv_scale, bias);
        };
        EXPECT_EQ(mesh.vertices.uv(v, 0),
                  (quarn::Vector2{uv(f.uv[0], fixture.uv_bias.x), uv(f.uv[1], fixture.uv_bias.y)}));
        if (two_uv_layers) {
            EXPECT_EQ(mesh.vertices.uv(v, 1),
                      (quarn::Vector2{unpack_coordinate(f.uv1[0], fixture.uv_scale, fixture.uv_bias.x),
                                      unpack_coordinate(f.uv1[1], fixture.uv_scale, fixture.uv_bias.y)}));
        }
    }
    ASSERT_EQ(mesh.faces.size(), fixture.faces.size());
    for (std::size_t i = 0; i < fixture.faces.size(); ++i) {
        EXPECT_EQ(mesh.faces[i], (quarn::Face{fixture.faces[i][0], fixture.faces[i][1], fixture.faces[i][2]}));
    }
}

// Reads all four slots, including the slots that have been reset, so reset values are checked too.
std::vector<quarn::VertexWeight> weights_of(const quarn::Mesh& mesh, std::uint64_t vertex) {
    std::vector<quarn::VertexWeight> weights;
    for (std::uint64_t slot = 0; slot < 4; ++slot) weights.push_back(mesh.vertices.weight(vertex, slot));
    return weights;
}

TEST_F(BaseModelTest, SkinnedMeshesWithBlendShapesOnTheirSkeleton) {
    struct Case {
        bool two_uv_layers;
        std::uint32_t uv_kind;
    };
    // uv_kind 0x8000 is the case expect_vertices checks as float UVs; 0x20000 is checked as
    // packed.
    for (const Case c : {Case{true, 0x20000}, Case{false, 0x8000}}) {
        SCOPED_TRACE(c.two_uv_layers);
        auto resource = two_meshes();
        resource.table = {.two_uv_layers = c.two_uv_layers, .uv_kind = c.uv_kind};
        auto model = read(base_model_resource(resource));
        ASSERT_TRUE(model.has_value());

        ASSERT_EQ(model->skeleton.bones.size(), 3u);
        // The stored bone name Root is returned in lower case.
        EXPECT_EQ(model->skeleton.bones[0].name, "root");
        EXPECT_EQ(model->skeleton.bones[2].parent, 1);
        EXPECT_EQ(model->up_axis, quarn::UpAxis::Z);
        ASSERT_EQ(model->materials.size(), 2u);
        // The first mesh's material comes first in the list but reads as the placeholder
        // "not_found", while each mesh keeps its index into the list.
        EXPECT_EQ(model->materials[0].name, "not_found");
        ASSERT_EQ(model->meshes.size(), 2u);
        for (std::size_t m = 0; m < 2; ++m) {
            EXPECT_EQ(model->meshes[m].material, m);
            expect_vertices(model->meshes[m], resource.meshes[m], c.two_uv_layers, c.uv_kind == 0x8000);
        }

        const auto& body = model->meshes[0];
        // Remap values 2, 0, 1 give the table [1, 2, 0]; bone base 1.
        using W = quarn::VertexWeight;
        // Vertex 0: bytes 0, 1, 0, 0 plus base 1 are 1, 2, 1, 1, which the table [1, 2, 0] maps to
        // 2, 0, 2, 2; slots 2 and 3 have no weight and are reset to bone 0.
        EXPECT_EQ(weights_of(body, 0), (std::vector<W>{{2, 0.5f}, {0, 0.5f}, {0, 0.0f}, {0, 0.0f}}));
        // Vertex 1 has bytes 1, 1, 0, 1: the first gives 1 + 1 = 2, and table entry 2 is 0.
        EXPECT_EQ(weights_of(body, 1), (std::vector<W>{{0, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}}));
        const auto w = unpack_weights(resource.meshes[0].vertices[2].word);
        // Bytes 0, 1, 0, 1 plus base 1 map to 2, 0, 2, 0; the weights are whatever unpack_weights
        // makes of the word.
        EXPECT_EQ(weights_of(body, 2), (std::vector<W>{{2, w[0]}, {0, w[1]}, {2, w[2]}, {0, w[3]}}));
        // Mesh 1 has bone base 0: bytes 0, 1, 0, 1 through [1, 2, 0]; its words carry no weight bits.
        EXPECT_EQ(weights_of(model->meshes[1], 0), (std::vector<W>{{1, 1.0f}, {0, 0.0f}, {0, 0.0f}, {0, 0.0f}}));

        ASSERT_EQ(body.blend_shapes.size(), 2u);
        const auto& smile = body.blend_shapes[0];
        EXPECT_EQ(smile.name, "smile");
        // Both shapes are checked against offsets that are exactly the half values, with a
        // target_scale of 1.
        EXPECT_EQ(smile.target_scale, 1.0f);
        EXPECT_EQ(smile.offsets, (std::map<std::uint32_t, quarn::Vector3>{
                                     {3, {1.0f, -2.0f, 0.5f}}, {5, {3.0f, 0.0f, 0.25f}}, {70, {0.5f, 0.5f, 1.0f}}}));
        const auto& blink = body.blend_shapes[1];
        EXPECT_EQ(blink.name, "blink");
        EXPECT_EQ(blink.offsets, (std::map<std::uint32_t, quarn::Vector3>{{0, {0.25f, 1.0f, 0.0f}},
                                                                          {2, {-2.0f, 0.0f, 0.0f}},
                                                                          {64, {1.0f, 1.0f, 1.0f}},
                                                                          {71, {0.0f, 3.0f, 0.0f}}}));
        EXPECT_TRUE(model->meshes[1].blend_shapes.empty());
    }
}

TEST_F(BaseModelTest, MaskBitsPastTheLastVertexAreNotLookedAt) {
    // 65 vertices: in the second mask record only bit 0 stands for a vertex; the others would
    // each read a delta.
    auto resource = two_meshes();
    // Keeps only the first mesh and cuts it to 65 vertices; the face is changed so that it stays
    // in range.
    resource.meshes.resize(1);
    resource.meshes[0].vertices.resize(65);
    resource.meshes[0].faces = {{64, 0, 1}};
    resource.meshes[0].blend_shapes = {
        {.name = "edge", .deltas = {{64, {ONE, 0, 0}}}, .last_mask_extra_bits = ~std::uint64_t{1}}};
    auto model = read(base_model_resource(resource));
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->meshes[0].blend_shapes[0].offsets, (std::map<std::uint32_t, quarn::Vector3>{{64, {1.0f, 0, 0}}}));
}

// Shapes of a few bytes each that name the same mask records would each read every vertex's
// delta again: the shapes of a model together read no more masks and deltas than the geometry
// block holds, which a few such shapes do not pass.
TEST_F(BaseModelTest, ShapesThatNameTheSameMasksReadNoMoreThanTheBlockHolds) {
    struct Case {
        const char* what;
        std::size_t shapes;  // behind the first, each naming its masks
        bool refused;
    };
    for (const Case& c : {Case{"two", 2, false}, Case{"a thousand", 1000, true}}) {
        SCOPED_TRACE(c.what);
        auto resource = two_meshes();
        auto& shapes = resource.meshes[0].blend_shapes;
        shapes.resize(1);
        // masks_of = 0 makes each extra shape point at the first shape's mask records instead of
        // writing its own.
        for (std::size_t s = 0; s < c.shapes; ++s) shapes.push_back({.name = "again", .masks_of = 0});
        auto model = read(base_model_resource(resource));
        if (c.refused) {
            EXPECT_EQ(model, std::unexpected(ReadError::Unsupported{
                                 "blend shapes that read more masks and deltas than their geometry block holds"}));
            continue;
        }
        ASSERT_TRUE(model.has_value());
        const auto& read_shapes = model->meshes[0].blend_shapes;
        ASSERT_EQ(read_shapes.size(), c.shapes + 1);
        // Every shape that shares the first shape's masks reads the same deltas, so all of them
        // have equal offsets.
        for (const auto& shape : read_shapes) EXPECT_EQ(shape.offsets, read_shapes[0].offsets);
    }
}

TEST_F(BaseModelTest, ShapesNeedTheTablesExtensionRecord) {
    auto resource = two_meshes();
    // Without the extension record the shapes are not read, but the rest of the geometry still is.
    resource.extensions = false;
    auto model = read(base_model_resource(resource));
    ASSERT_TRUE(model.has_value());
    EXPECT_TRUE(model->meshes[0].blend_shapes.empty());
    EXPECT_EQ(model->meshes[0].vertices.len(), 72u);
}

TEST_F(BaseModelTest, NoMeshesNeedsNoGeometryBlock) {
    auto built = base_model_resource({});
    // The read succeeds only because there are no meshes to look for in a block.
    built.geometry.clear();  // nothing mounted under the key
    auto model = read(built);
    ASSERT_TRUE(model.has_value());
    EXPECT_TRUE(model->meshes.empty());
    EXPECT_TRUE(model->materials.empty());
    // The skeleton is still read even when the model has no meshes.
    EXPECT_EQ(model->skeleton.bones.size(), 3u);
}

TEST(BoneRemapTable, LaterValuesWinAndValuesPastTheTableAreRefused) {
    struct Case {
        std::vector<std::uint16_t> values;
        std::optional<std::vector<std::uint16_t>> table;
    };
    // Each value k sets entry value[k] of the table to k: 2, 0, 1 sets entries 2, 0 and 1 to 0, 1
    // and 2, giving [1, 2, 0]. In 1, 1, 0, entry 2 is never set and stays 0. The table is as long
    // as the list, so 3 and 0xFFFF are past it.
    const Case cases[] = {
        {{2, 0, 1}, std::vector<std::uint16_t>{1, 2, 0}},
        {{1, 1, 0}, std::vector<std::uint16_t>{2, 1, 0}},  // entry 1 set twice; the later k wins
        {{}, std::vector<std::uint16_t>{}},
        {{0, 3, 1}, std::nullopt},
        {{0xFFFF}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto table = bone_remap_table(c.values);
        if (c.table) {
            ASSERT_TRUE(table.has_value());
            EXPECT_EQ(*table, *c.table);
        } else {
            EXPECT_EQ(table, std::unexpected(ReadError::Unsupported{}));
        }
    }
}

TEST_F(BaseModelTest, DamagedOrForeignDataIsAnError) {
    struct Case {
        const char* what;
        std::function<void(BaseModelResource&)> change;
        std::function<void(BuiltModel&)> damage;
        ReadError error;
    };
    // Every Unsupported case is compared with an empty Unsupported, unlike the last case, which
    // carries MODEL_ENTRY.refusal.
    const ReadError unsupported = ReadError::Unsupported{};
    const Case cases[] = {
        {"remap value past the table",
         [](auto& r) {
             r.remap = {0, 3, 1};
         },
         {},
         unsupported},
        {"bone byte + base past the table", [](auto& r) { r.meshes[0].bone_base = 2; }, {}, unsupported},
        {"no skeleton of that name", [](auto& r) { r.skeleton = "skeletons/other"; }, {}, unsupported},
        {"skeleton name in other letter case", [](auto& r) { r.skeleton = "Skeletons/Base"; }, {}, unsupported},
        {"name of a material", [](auto& r) { r.skeleton = "materials/skin"; }, {}, unsupported},
        {"word before a record", [](auto& r) { r.marker = 1; }, {}, unsupported},
        {"geometry not streamed", [](auto& r) { r.streamed = false; }, {}, unsupported},
        {"face past the vertices",
         [](auto& r) {
             r.meshes[1].faces = {{0, 1, 3}};
         },
         {},
         IoError::unexpected_eof()},
        {"entry cut short", {}, [](auto& b) { b.entry.resize(b.entry.size() - 9); }, IoError::unexpected_eof()},
        {"mask index past the block",
         {},
         [](auto& b) {
             // The first shape's mask index: the u32 behind its name and 2 bytes.
             const std::string_view name = "smile";
             auto at = std::search(b.entry.begin(), b.entry.end(), name.begin(), name.end());
             // The mask index sits 2 bytes past the end of the name; 0x00100000 (1,048,576) is far
             // past the geometry block.
             patch_u32(b.entry, static_cast<std::size_t>(at - b.entry.begin()) + name.size() + 2, 0x00100000);
         },
         IoError::unexpected_eof()},
        {"no geometry block", {}, [](auto& b) { b.geometry.clear(); }, ReadError::StreamMissing{}},
        {"a geometry block claimed past a model's bound",
         [](auto& r) { r.table.claimed_block_size = MODEL_ENTRY.max_data_size + 1; },
         {},
         ReadError::Unsupported{MODEL_ENTRY.refusal}},
    };
    // Added once before the loop so that the name of a material case has an asset of the wrong
    // kind to find.
    game.add_asset(name_hash("materials/skin"), MaterialRecord{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto resource = two_meshes();
        if (c.change) c.change(resource);
        auto built = base_model_resource(resource);
        if (c.damage) c.damage(built);
        // The same fixture is read by every case, and only the one change or damage it makes leads
        // to the error.
        EXPECT_EQ(read(built), std::unexpected(c.error));
    }
}

}  // namespace
}  // namespace ombrel
