/*
 * Tests of the model types, built mostly from copies of one full model that each test changes in a
 * single place. They cover scaling, capacity limits, vertex counts, material lookup and index
 * range checks, material merging and remapping, the diffuse texture choice and the set of texture
 * references. Merging happens as a side effect of material_diffuse_textures, which also returns
 * one texture pointer per material left after the merge. The helpers set only the fields a test
 * looks at and leave the rest default.
 */
#include "quarn-model/model.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace quarn {
namespace {

using Usage = MaterialTextureRefUsage;

// Textures go in one by one through insert_texture rather than as a ready list, so the material
// holds them the way the model's own code would store them.
Material material(const char* name, std::vector<MaterialTextureRef> textures = {}) {
    Material m{name, {}, {}};
    for (auto& t : textures) m.insert_texture(t);
    return m;
}

// Only the material index is set: the mesh has no vertices or faces, which is enough for the merge
// tests since they read only the index.
Mesh mesh_with_material(std::optional<std::uint64_t> index) {
    Mesh mesh;
    mesh.material = index;
    return mesh;
}

Hair hair_with_material(std::optional<std::uint64_t> index) {
    Hair hair;
    hair.material = index;
    return hair;
}

// One of everything, with a length and a non-length in each place.
Model full_model() {
    // The counts only reserve room (2 bones, 1 mesh); every list still starts empty and is filled
    // below.
    Model model = Model::with_capacity(2, 1);
    Bone root;
    root.local_position = {1, 2, 3};
    root.local_rotation = {0, 0, 0.5f, 0.5f};
    root.local_scale = {2, 2, 2};
    model.skeleton.bones.push_back(root);
    Bone child = root;
    child.parent = 0;
    child.local_position = {0, 1, 0};
    model.skeleton.bones.push_back(child);
    // World values are generated before any test copies the model, so the scale test can check
    // that world positions grow along with local ones.
    model.skeleton.generate_world_transforms();
    // The first handle has a target offset, a length that scale must change; the second has none,
    // and its empty offset must stay empty.
    model.skeleton.ik_handles.push_back({"ik", 0, 1, 1, Vector3{1, 0, -1}, {}, {}, true});
    model.skeleton.ik_handles.push_back({"ik2", 0, 1, {}, {}, {}, {}, false});
    // The Point constraint's offset is a position and must scale; the Orient constraint's offset
    // is a quaternion, and the scale test expects it unchanged.
    model.skeleton.constraints.push_back({"v", ConstraintKind::Point, 1, 0, Vector3{0, 2, 0}, 0.5f, true, false, true});
    model.skeleton.constraints.push_back({"q", ConstraintKind::Orient, 1, 0, Quaternion{0.1f, 0.2f, 0.3f, 0.9f}, 1.0f});

    Mesh mesh;
    mesh.vertices = VertexBuffer::with_capacity(2, 1, 2, 2);
    for (int i = 0; i < 2; ++i) {
        auto v = mesh.vertices.push();
        mesh.vertices.set_position(v, {1, 2, 3});
        mesh.vertices.set_normal(v, {0, 0, 1});
        mesh.vertices.set_uv(v, 1, {0.5f, 0.25f});
        mesh.vertices.set_weight(v, 1, {1, 0.5f});
        mesh.vertices.set_colour(v, 0, {1, 2, 3, 4});
    }
    // Indices 0 and 1 are both under the two vertices pushed above, so the mesh starts in range.
    mesh.faces = {{0, 1, 0}};
    // The offset is keyed to vertex 1, and its Y of 0.5 becomes 50 when scaled by 100.
    mesh.blend_shapes.push_back({"smile", {{1, Vector3{0, 0.5f, 0}}}, 1.0f});
    model.meshes.push_back(mesh);

    Hair hair = Hair::with_capacity(1);
    hair.segments = {1};
    hair.particles = {{0, 0, 0}, {0, 0, 1}};
    model.hairs.push_back(hair);
    model.materials.push_back(material("m", {{"t", Usage::Albedo, "", 7}}));
    return model;
}

TEST(Model, ScaleTouchesEveryLengthAndNothingElse) {
    Model model = full_model();
    Model expected = model;
    model.scale(100);

    // Only positions are multiplied; rotations and the scale fields keep their values, because a
    // scale factor is not a length.
    for (auto& bone : expected.skeleton.bones) {
        for (std::size_t c = 0; c < 3; ++c) {
            bone.local_position[c] *= 100;
            bone.world_position[c] *= 100;
        }
    }
    expected.skeleton.ik_handles[0].target_offset = Vector3{100, 0, -100};
    expected.skeleton.constraints[0].offset = Vector3{0, 200, 0};
    // Positions (1, 2, 3) become (100, 200, 300); normals, UVs, weights and colours must not
    // change.
    for (std::uint64_t v = 0; v < 2; ++v) expected.meshes[0].vertices.set_position(v, {100, 200, 300});
    expected.meshes[0].blend_shapes[0].offsets[1] = {0, 50, 0};
    expected.hairs[0].particles[1] = {0, 0, 100};
    EXPECT_EQ(model, expected);

    // Multiplying by 1 is exact in floating point, so the scaled model must compare equal field by
    // field.
    Model unchanged = full_model();
    unchanged.scale(1);
    EXPECT_EQ(unchanged, full_model());
}

TEST(Model, WithCapacity) {
    auto model = Model::with_capacity(40, 3);
    EXPECT_EQ(model.up_axis, UpAxis::Z);
    EXPECT_TRUE(model.skeleton.bones.empty() && model.meshes.empty() && model.hairs.empty() && model.materials.empty());
    EXPECT_GE(model.skeleton.bones.capacity(), 40u);
    EXPECT_GE(model.meshes.capacity(), 3u);
    // Counts from damaged data do not get to size an allocation.
    auto absurd = Model::with_capacity(std::uint64_t{1} << 40, std::uint64_t{1} << 40);
    EXPECT_TRUE(absurd.meshes.empty());
    EXPECT_GE(Hair::with_capacity(5).segments.capacity(), 5u);
    EXPECT_TRUE(Hair::with_capacity(std::uint64_t{1} << 40).segments.empty());
}

// The full mesh has 2 vertices, its copy has 2 more, and one extra push gives 2 + 2 + 1 = 5.
TEST(Model, VertexCount) {
    EXPECT_EQ(Model::vertex_count({}), 0u);
    auto model = full_model();
    model.meshes.push_back(model.meshes[0]);
    model.meshes[1].vertices.push();
    EXPECT_EQ(Model::vertex_count(model.meshes), 5u);
}

TEST(Model, MaterialLookupRefusesIndicesPastTheList) {
    auto model = full_model();
    EXPECT_EQ(model.material(0), &model.materials[0]);
    // The model has one material, so index 1 is already past the end.
    EXPECT_EQ(model.material(1), nullptr);
    EXPECT_EQ(model.material(std::nullopt), nullptr);
}

TEST(Model, MeshIndicesInRange) {
    auto mesh = full_model().meshes[0];
    EXPECT_TRUE(mesh.indices_in_range());
    // Vertex 2 does not exist in a two-vertex mesh, so both the added face and an offset keyed to
    // vertex 2 must fail the check.
    auto bad_face = mesh;
    bad_face.faces.push_back({0, 1, 2});
    EXPECT_FALSE(bad_face.indices_in_range());
    auto bad_shape = mesh;
    bad_shape.blend_shapes[0].offsets[2] = {};
    EXPECT_FALSE(bad_shape.indices_in_range());
}

// Two equal materials fold into one, and every mesh that pointed at either one now points at entry
// 0.
TEST(Model, MergeEqualMaterials) {
    Model model;
    auto same = material("same", {{"d", Usage::Diffuse, "", 3}});
    model.materials = {same, same};
    model.meshes = {mesh_with_material(1), mesh_with_material(0), mesh_with_material(1)};
    auto textures = model.material_diffuse_textures();
    ASSERT_EQ(model.materials.size(), 1u);
    for (const auto& mesh : model.meshes) EXPECT_EQ(mesh.material, 0u);
    ASSERT_EQ(textures.size(), 1u);
    // The returned pointer points into the kept material's own texture list, not at a copy.
    EXPECT_EQ(textures[0], &model.materials[0].textures[0]);
}

// Materials are kept in order of first use: mesh 0 uses m2, which becomes 0; mesh 2 uses m0, which
// becomes 1; then hair 1 uses m3, which becomes 2. m1 has no user and is dropped, and indices 4
// and 9 lie past the list and become no material.
TEST(Model, MergeDropsUnusedMaterialsAndRemapsHair) {
    Model model;
    model.materials = {material("m0"), material("m1"), material("m2"), material("m3")};
    model.meshes = {mesh_with_material(2), mesh_with_material(std::nullopt), mesh_with_material(0),
                    mesh_with_material(9)};
    model.hairs = {hair_with_material(0), hair_with_material(3), hair_with_material(4),
                   hair_with_material(std::nullopt)};
    auto textures = model.material_diffuse_textures();

    ASSERT_EQ(model.materials.size(), 3u);
    EXPECT_EQ(model.materials[0].name, "m2");
    EXPECT_EQ(model.materials[1].name, "m0");
    EXPECT_EQ(model.materials[2].name, "m3");  // only a hair uses it, and it keeps it
    EXPECT_EQ(model.meshes[0].material, 0u);
    EXPECT_EQ(model.meshes[1].material, std::nullopt);
    EXPECT_EQ(model.meshes[2].material, 1u);
    EXPECT_EQ(model.meshes[3].material, std::nullopt);  // past the list: no material
    EXPECT_EQ(model.hairs[0].material, 1u);
    EXPECT_EQ(model.hairs[1].material, 2u);
    EXPECT_EQ(model.hairs[2].material, std::nullopt);
    EXPECT_EQ(model.hairs[3].material, std::nullopt);
    // None of these materials has a texture, so every entry is null.
    EXPECT_EQ(textures, (std::vector<const MaterialTextureRef*>{nullptr, nullptr, nullptr}));
}

// NaN is unequal to itself, so the two uses of one material never match; the second mesh ends up
// with its own copy at index 1.
TEST(Model, MaterialsWithNaNNeverMerge) {
    Model model;
    model.materials = {material("m")};
    model.materials[0].insert_value({Vector4{std::numeric_limits<float>::quiet_NaN(), 0, 0, 1}, Usage::Albedo});
    model.meshes = {mesh_with_material(0), mesh_with_material(0)};
    model.material_diffuse_textures();
    EXPECT_EQ(model.materials.size(), 2u);
    EXPECT_EQ(model.meshes[1].material, 1u);
}

// An Albedo texture wins even when a Diffuse comes before it. Without any Albedo, the first
// Diffuse wins. With only a Normal texture, no texture is chosen.
TEST(Model, DiffuseTexturePrefersFirstAlbedoThenFirstDiffuse) {
    struct Case {
        std::vector<MaterialTextureRef> textures;
        std::optional<std::string> chosen;
    };
    for (const auto& c : {
             Case{{{"d1", Usage::Diffuse, "", 1}, {"n", Usage::Normal, "", 2}, {"d2", Usage::Diffuse, "", 3}}, "d1"},
             Case{{{"d", Usage::Diffuse, "", 1}, {"a", Usage::Albedo, "", 2}}, "a"},
             Case{{{"a1", Usage::Albedo, "", 1}, {"a2", Usage::Albedo, "", 2}}, "a1"},
             Case{{{"n", Usage::Normal, "", 1}}, std::nullopt},
         }) {
        Model model;
        model.materials = {material("m", c.textures)};
        model.meshes = {mesh_with_material(0)};
        auto textures = model.material_diffuse_textures();
        ASSERT_EQ(textures.size(), 1u);
        if (c.chosen) {
            ASSERT_NE(textures[0], nullptr);
            EXPECT_EQ(textures[0]->file_name, *c.chosen);
        } else {
            EXPECT_EQ(textures[0], nullptr);
        }
    }
}

// Duplicates collapse, and a different usage makes a separate entry. A reference with an empty
// third field and 0 as its last field never enters the set, while one with the same 0 but a
// non-empty third field does: {named_zero, a, unnamed_zero, a} gives 2.
TEST(Model, TextureReferences) {
    MaterialTextureRef a{"a", Usage::Albedo, "", 5};
    MaterialTextureRef a_normal{"a", Usage::Normal, "", 5};
    MaterialTextureRef unnamed_zero{"z", Usage::Albedo, "", 0};
    MaterialTextureRef named_zero{"z", Usage::Albedo, "named", 0};
    struct Case {
        std::vector<MaterialTextureRef> list;
        std::size_t distinct;
    };
    for (const auto& c : {Case{{a, a}, 1}, Case{{unnamed_zero}, 0}, Case{{a, a_normal}, 2},
                          Case{{named_zero, a, unnamed_zero, a}, 2}, Case{{}, 0}}) {
        auto set = Model::texture_references(c.list);
        EXPECT_EQ(set.size(), c.distinct);
        EXPECT_FALSE(set.contains(unnamed_zero));
    }
}

}  // namespace
}  // namespace quarn
