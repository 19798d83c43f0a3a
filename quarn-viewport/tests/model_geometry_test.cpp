// Model repacking, hair ribbons, bone lines and the up-axis matrix, without a GPU.
#include "quarn-viewport/model_geometry.hpp"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(PreviewVertices, KeepPositionNormalAndTheFirstUvLayer) {
    // Set up with two UV layers so the test can check that only layer 0 survives packing.
    VertexBuffer two_layers(1, 2, 3);  // colours and weights are dropped
    const std::uint64_t v = two_layers.push();
    two_layers.set_position(v, {1, 2, 3});
    two_layers.set_normal(v, {0, 1, 0});
    two_layers.set_uv(v, 0, {0.25f, 0.75f});
    two_layers.set_uv(v, 1, {9, 9});
    const auto packed = preview_vertices(two_layers);
    // Checked before it is dereferenced, so a failed repack fails the test instead of crashing it.
    ASSERT_TRUE(packed && packed->size() == 1);
    EXPECT_EQ((*packed)[0].position, (Vector3{1, 2, 3}));
    EXPECT_EQ((*packed)[0].normal, (Vector3{0, 1, 0}));
    EXPECT_EQ((*packed)[0].uv, (Vector2{0.25f, 0.75f}));

    // Without any UV layer the packed uv comes out as zero.
    VertexBuffer no_uv(0, 0, 1);
    no_uv.set_position(no_uv.push(), {4, 5, 6});
    const auto plain = preview_vertices(no_uv);
    ASSERT_TRUE(plain && plain->size() == 1);
    EXPECT_EQ((*plain)[0].position, (Vector3{4, 5, 6}));
    EXPECT_EQ((*plain)[0].uv, (Vector2{0, 0}));
}

TEST(DrawableFaces, LeaveOutFacesPastTheVertices) {
    Mesh mesh;
    for (int i = 0; i < 3; ++i) mesh.vertices.push();
    // With three vertices only indices 0 to 2 are valid, so index 3 and 0xFFFFFFFF drop their
    // faces; the kept faces keep their order and winding.
    mesh.faces = {{0, 1, 2}, {0, 1, 3}, {2, 1, 0}, {0xFFFFFFFF, 0, 1}};
    EXPECT_EQ(drawable_faces(mesh), (std::vector<Face>{{0, 1, 2}, {2, 1, 0}}));
}

TEST(HairStrands, SegmentsBecomeRibbonsAndEmptyStrandsSkipTheirParticle) {
    Hair hair;
    hair.material = 4;
    hair.name = "fringe";
    // Strand 0 has two segments over particles 0 to 2, strand 1 has none but still takes particle
    // 3, and strand 2 has one segment over particles 4 and 5. Three segments in all, each with 6
    // vertices and 2 faces, give 18 and 6.
    hair.segments = {2, 0, 1};
    for (int i = 0; i < 6; ++i) hair.particles.push_back({static_cast<float>(i), 0, 0});
    const auto mesh = hair_strands_geometry(hair);
    ASSERT_TRUE(mesh.has_value());
    EXPECT_EQ(mesh->vertices.len(), 18u);
    EXPECT_EQ(mesh->faces.size(), 6u);
    EXPECT_EQ(mesh->material, std::optional<std::uint64_t>(4));
    EXPECT_EQ(mesh->name, hair.name);
    EXPECT_EQ(mesh->vertices.stride(), 24u);
    // The third segment runs from particle 4 to 5: particle 3 is the empty strand's.
    EXPECT_EQ(mesh->vertices.position(12), (Vector3{4, 0, 0}));
    EXPECT_EQ(mesh->vertices.position(13), (Vector3{5, 0, 0}));
    // The second copy of the start point is moved 0.01 along +Z; that offset gives the ribbon its
    // width.
    EXPECT_EQ(mesh->vertices.position(14), (Vector3{4, 0, 0.01f}));
    // The third segment's first face starts at vertex 12, that is 2 segments times 6.
    EXPECT_EQ(mesh->faces[4], (Face{12, 13, 14}));
    // Along +X with the ribbon along +Z the first normal is (0, 0, 0.01) x (1, 0, 0), normalised.
    EXPECT_EQ(mesh->vertices.normal(0), (Vector3{0, 1, 0}));
}

TEST(HairStrands, CoincidentParticlesAndMissingParticlesAreSafe) {
    Hair hair;
    // The first strand's single segment joins two coincident particles. The second strand's huge
    // count only runs past the end of the particles and adds nothing.
    hair.segments = {1, 0xFFFFFFFF, 7};
    hair.particles = {{1, 1, 1}, {1, 1, 1}, {2, 2, 2}};
    const auto mesh = hair_strands_geometry(hair);
    ASSERT_TRUE(mesh.has_value());
    // One segment of zero length (no division), then the particles run out.
    EXPECT_EQ(mesh->faces.size(), 2u);
    // A zero-length segment gives a zero normal rather than NaN.
    EXPECT_EQ(mesh->vertices.normal(0), (Vector3{0, 0, 0}));
    Hair empty;
    empty.segments = {5, 5};
    // Segments with no particles at all give an empty mesh, not an error.
    EXPECT_EQ(hair_strands_geometry(empty)->faces.size(), 0u);
}

TEST(BoneLines, LastBoneFirstRootsToTheOriginBadParentsLeftOut) {
    Skeleton skeleton;
    skeleton.bones.resize(4);
    skeleton.bones[0].world_position = {1, 2, 3};
    skeleton.bones[1].parent = 0;
    skeleton.bones[1].world_position = {4, 5, 6};
    skeleton.bones[2].parent = 99;  // damaged
    skeleton.bones[3].parent = 1;
    skeleton.bones[3].world_position = {7, 8, 9};
    // Bone 3 goes to its parent 1, bone 1 to its parent 0, and root bone 0 goes to the origin,
    // giving three pairs listed from the last bone backwards. Bone 2, whose parent is out of
    // range, adds no pair.
    EXPECT_EQ(bone_lines(skeleton),
              (std::vector<Vector3>{{7, 8, 9}, {4, 5, 6}, {4, 5, 6}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}}));
    // An empty skeleton gives no lines.
    EXPECT_TRUE(bone_lines(Skeleton{}).empty());
}

TEST(UpAxisMatrix, TurnsEachAxisUp) {
    // Multiplies the point, as a row vector, by the upper-left 3 x 3 block of the matrix, ignoring
    // translation.
    const auto transform = [](UpAxis axis, Vector3 p) {
        const Matrix4x4 m = up_axis_matrix(axis);
        return Vector3{p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0),
                       p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1),
                       p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2)};
    };
    // A Z-up point (x, y, z) is drawn at (x, z, -y).
    EXPECT_EQ(transform(UpAxis::Z, {1, 2, 3}), (Vector3{1, 3, -2}));
    // Y-up needs no turn.
    EXPECT_EQ(transform(UpAxis::Y, {1, 2, 3}), (Vector3{1, 2, 3}));
    // With X up, a point on +X is drawn on -Y.
    EXPECT_EQ(transform(UpAxis::X, {1, 0, 0}), (Vector3{0, -1, 0}));
}

}  // namespace
}  // namespace quarn
