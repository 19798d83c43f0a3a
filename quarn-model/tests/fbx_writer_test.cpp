// The FBX model writer, read back with the strict reader: ids and links, skeleton, geometry
// layers, materials and textures, skin and bind pose, and the faults of the shared model.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "quarn-fbx/tests/reader/fbx_reader.hpp"
#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using fbx_test::FbxFile;
using fbx_test::FbxReadNode;

// Each test gets a folder named by process id and test name, so runs in parallel never share
// files; it is emptied before the test and removed after it.
class FbxWriter : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("fbx_writer_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Saves the model as FBX under `name`, then reads back the path with its extension swapped, so
    // "model.x" is read as "model.fbx" and "rock" as "rock.fbx". Both failures are non-fatal
    // expectations: on either one an empty FbxFile comes back and the test goes on to its own
    // checks.
    FbxFile write(const Model& model, const char* name = "model.x") {
        auto saved = model.save(folder_ / name, ModelFileType::Fbx);
        EXPECT_TRUE(saved.has_value()) << saved.error().to_string();
        auto file = fbx_test::read_fbx_file((folder_ / fs::path(name).replace_extension(".fbx")).string());
        EXPECT_TRUE(file.has_value()) << file.error();
        return file.value_or(FbxFile{});
    }

    fs::path folder_;
};

// Property 1 holds the object's name, possibly followed by a NUL and more bytes; only the text
// before the first NUL counts, so "Pose\0\x01skinCluster2" gives "Pose".
std::string object_name(const FbxReadNode& node) {
    auto text = node.properties[1].as_text();
    return text.substr(0, text.find('\0'));
}

// Keeps the file's order of the "Objects" children, which the tests index by position. Property 2
// is the subtype ("LimbNode", "Mesh", "Cluster", "BindPose"); an empty `kind` takes every object
// of the record type.
std::vector<const FbxReadNode*> objects_of(const FbxFile& file, std::string_view type, std::string_view kind) {
    std::vector<const FbxReadNode*> found;
    for (const auto* node : file.record("Objects")->all(type)) {
        if (kind.empty() || node->properties[2].as_text() == kind) found.push_back(node);
    }
    return found;
}

// (first, second) of every "OO" link.
std::vector<std::pair<std::int64_t, std::int64_t>> links(const FbxFile& file) {
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    // Only "OO" (object to object) links are kept; the "OP" links that attach a texture to a
    // material property are read separately in the shared-model test.
    for (const auto* c : file.record("Connections")->all("C")) {
        if (c->properties[0].as_text() == "OO")
            found.emplace_back(c->properties[1].as_long(), c->properties[2].as_long());
    }
    return found;
}

// Takes the first "OO" link whose first id is `id`, so it returns the second id of that link: the
// parent of a node, or the object a texture or material hangs on. Gives -1 when no link starts at
// `id`; 0 is the scene root.
std::int64_t parent_of(const FbxFile& file, std::int64_t id) {
    for (auto [first, second] : links(file)) {
        if (first == id) return second;
    }
    return -1;
}

// Returns the first node with that name, or null; callers dereference the result straight away, so
// a missing name ends that test with a crash, not a failed expectation.
const FbxReadNode* by_name(const std::vector<const FbxReadNode*>& nodes, std::string_view name) {
    for (const auto* node : nodes) {
        if (object_name(*node) == name) return node;
    }
    return nullptr;
}

// The exact id and link lists pin down both the numbering from 1 and the order in which objects
// are created, so any change to that order fails here. The mesh model takes its name from the file
// name "rock".
TEST_F(FbxWriter, TwoBonesGetIdsAndLinksInCreationOrder) {
    Model model;
    model.skeleton.bones.resize(2);
    model.skeleton.bones[1].parent = 0;
    const auto file = write(model, "rock");
    std::vector<std::int64_t> ids;
    for (const auto& node : file.record("Objects")->children) ids.push_back(node.properties[0].as_long());
    // Six objects for two bones and an empty mesh; the ids are consecutive with no gaps.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(links(file),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {2, 3}, {3, 1}, {4, 5}, {5, 3}, {6, 0}}));
    const auto models = objects_of(file, "Model", "");
    EXPECT_EQ(object_name(*models[0]), "Joints");
    EXPECT_EQ(object_name(*models[1]), "quarn_bone_0");
    EXPECT_EQ(object_name(*models[2]), "quarn_bone_1");
    EXPECT_EQ(object_name(*models[3]), "rock");
    EXPECT_EQ(file.record("Creator")->properties[0].as_text(), "Exported by QuarnLib");
}

// Quaternions are given as (x, y, z, w) with h = √½: {0, h, 0, h} is a 90° turn about Y and {h, 0,
// 0, h} a 90° turn about X. The all-zero quaternion must come out as no rotation.
TEST_F(FbxWriter, BoneTransformsInDegrees) {
    const float h = 0.7071068f;
    struct Case {
        Quaternion rotation;
        std::vector<double> degrees;
    };
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, -0.0, 0}},
        {{0, h, 0, h}, {-0.0, 90.0, 0}},  // X and Z line up: Z is 0
        {{0, 0, 0, 0}, {0, -0.0, 0}},
        {{h, 0, 0, h}, {90.0, -0.0, 0}},
    };
    for (const auto& c : cases) {
        Model model;
        model.skeleton.bones.resize(1);
        model.skeleton.bones[0].name = "2nd bone";
        model.skeleton.bones[0].local_rotation = c.rotation;
        model.skeleton.bones[0].local_position = {1, 2, 3};
        model.skeleton.bones[0].local_scale = {1, 0.5f, 2};
        const auto file = write(model);
        const auto* bone = objects_of(file, "Model", "LimbNode").at(0);
        // The space becomes "_", and the name, which starts with a digit, gets a leading "_".
        EXPECT_EQ(object_name(*bone), "_2nd_bone");
        std::vector<double> rotation;
        // In a "P" property record, entries 0 to 3 are its name, type, label and flags, so X, Y
        // and Z sit at 4, 5 and 6. Hence Z translation 3 at index 6 and Y scale 0.5 at index 5.
        for (std::size_t i = 4; i < 7; ++i) rotation.push_back(bone->p("Lcl Rotation")->properties[i].as_double());
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(rotation[i], c.degrees[i], 1e-4) << i;
        EXPECT_EQ(bone->p("Lcl Translation")->properties[6].as_double(), 3.0);
        EXPECT_EQ(bone->p("Lcl Scaling")->properties[5].as_double(), 0.5);
    }
}

TEST_F(FbxWriter, TheSharedModelInFull) {
    const Model model = fixtures::fixture_model();
    const auto file = write(model);

    // Skeleton: four limb nodes under "Joints" and each other.
    const auto bones = objects_of(file, "Model", "LimbNode");
    ASSERT_EQ(bones.size(), 4u);
    // The id of the "Null" model named "Joints", under which every root bone hangs.
    const auto joints = by_name(objects_of(file, "Model", "Null"), "Joints")->properties[0].as_long();
    EXPECT_EQ(object_name(*bones[0]), "pelvis");
    EXPECT_EQ(object_name(*bones[1]), "quarn_bone_1");
    EXPECT_EQ(object_name(*bones[3]), "quarn_bone_3");  // an empty name is none
    // The bones chain 0 → 1 → 2, while bone 3 hangs directly under "Joints".
    EXPECT_EQ(parent_of(file, bones[0]->properties[0].as_long()), joints);
    EXPECT_EQ(parent_of(file, bones[1]->properties[0].as_long()), bones[0]->properties[0].as_long());
    EXPECT_EQ(parent_of(file, bones[2]->properties[0].as_long()), bones[1]->properties[0].as_long());
    EXPECT_EQ(parent_of(file, bones[3]->properties[0].as_long()), joints);

    // Geometry of the body: 4 vertices, 2 triangles, layers by vertex.
    const auto geometries = objects_of(file, "Geometry", "Mesh");
    ASSERT_EQ(geometries.size(), 3u);
    const auto& body = *geometries[0];
    EXPECT_EQ(object_name(body), "QuarnMesh0");
    // 4 vertices × (x, y, z) = 12 doubles.
    EXPECT_EQ(body.child("Vertices")->properties[0].doubles().size(), 12u);
    // The last index of each polygon is stored as its bitwise complement, so -1 stands for vertex
    // 0: {2, 1, -1} is triangle 2, 1, 0 and {3, 2, -1} is triangle 3, 2, 0.
    EXPECT_EQ(body.child("PolygonVertexIndex")->properties[0].integers(),
              (std::vector<std::int64_t>{2, 1, -1, 3, 2, -1}));
    std::vector<std::string> uv_sets, colour_sets;
    for (const auto* uv : body.all("LayerElementUV")) uv_sets.push_back(uv->child("Name")->properties[0].as_text());
    for (const auto* c : body.all("LayerElementColor"))
        colour_sets.push_back(c->child("Name")->properties[0].as_text());
    EXPECT_EQ(uv_sets, (std::vector<std::string>{"map1", "map2"}));
    EXPECT_EQ(colour_sets, (std::vector<std::string>{"colorSet0", "colorSet1", "colorSet2"}));
    EXPECT_EQ(body.all("Layer").size(), 3u);
    // One (u, v) pair per vertex: 4 vertices give 8 doubles.
    EXPECT_EQ(body.all("LayerElementUV")[0]->child("UV")->properties[0].doubles(),
              (std::vector<double>{0, 1, 1, 1, 1, 0, 0, 0}));
    const auto colours = body.all("LayerElementColor")[1]->child("Colors")->properties[0].doubles();
    // Colour channels are written as byte / 255, so a channel of 4 reads back as exactly 4 /
    // 255.0.
    EXPECT_EQ(colours[0], 4 / 255.0);
    EXPECT_EQ(body.child("LayerElementMaterial")->child("Materials")->properties[0].integers(),
              std::vector<std::int64_t>{0});
    EXPECT_EQ(geometries[2]->child("LayerElementMaterial"), nullptr);  // "plain" has no material

    // Materials: skin with its first albedo and its normal map, cloth with its diffuse texture.
    const auto materials = objects_of(file, "Material", "");
    ASSERT_EQ(materials.size(), 3u);
    EXPECT_EQ(object_name(*materials[0]), "skin");
    // A material without a name is written as "material_" followed by its index, here 1.
    EXPECT_EQ(object_name(*materials[1]), "material_1");
    std::map<std::string, std::string> textures;  // file name -> material property
    // In an "OP" link, property 1 is the texture id and property 3 is the material property it
    // feeds; each texture is matched by its id to map its file name to that property.
    for (const auto* c : file.record("Connections")->all("C")) {
        if (c->properties[0].as_text() != "OP") continue;
        for (const auto* texture : objects_of(file, "Texture", "")) {
            if (texture->properties[0].as_long() == c->properties[1].as_long()) {
                textures[texture->child("FileName")->properties[0].as_text()] = c->properties[3].as_text();
            }
        }
    }
    EXPECT_EQ(textures, (std::map<std::string, std::string>{{"textures/skin_albedo", "DiffuseColor"},
                                                            {"textures/skin_normal", "NormalMap"},
                                                            {"textures/cloth", "DiffuseColor"}}));

    // Skin of the body: clusters for bones 0 to 3 in order; bone 2 holds vertices 1 and 2.
    const auto clusters = objects_of(file, "Deformer", "Cluster");
    std::vector<std::string> names;
    for (const auto* cluster : clusters) names.push_back(object_name(*cluster));
    // Cluster names join the mesh and the bone index; mesh 1 weighs only bone 1, so it has a
    // single cluster.
    EXPECT_EQ(names, (std::vector<std::string>{"QuarnMesh0_Bone0", "QuarnMesh0_Bone1", "QuarnMesh0_Bone2",
                                               "QuarnMesh0_Bone3", "QuarnMesh1_Bone1"}));
    const auto* arm = clusters[2];
    // Bone 2 holds vertex 1 at 0.25 and vertex 2 at 0.5, with indexes and weights in the same
    // order.
    EXPECT_EQ(arm->child("Indexes")->properties[0].integers(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(arm->child("Weights")->properties[0].doubles(), (std::vector<double>{0.25, 0.5}));
    // TransformLink is the bone's world matrix carried into the file's Y-up space by the null
    // models' -90° X pre-rotation; Transform takes it back to the mesh's global, that same rotation.
    const auto link = arm->child("TransformLink")->properties[0].doubles();
    const auto transform = arm->child("Transform")->properties[0].doubles();
    // Row-major, this matrix sends (x, y, z) to (x, -z, y).
    const Matrix4x4 scene{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
    const Matrix4x4 global = Matrix4x4::multiply(scene, model.skeleton.bones[2].world_matrix());
    // An exact comparison: the writer must compute scene × world in floats and widen the result to
    // double afterwards.
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(link[i], double(global.m[i])) << i;
    // Transform × TransformLink must equal the scene matrix within 1e-6, which means Transform
    // carries the bone's global back to the mesh's global.
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 4; ++c) {
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += transform[4 * r + k] * link[4 * k + c];
            EXPECT_NEAR(sum, scene.at(r, c), 1e-6) << r << c;
        }
    }
    const auto poses = objects_of(file, "Pose", "BindPose");
    // One bind pose per skinned mesh. The body's pose holds its four bones and the mesh, hence 5
    // nodes.
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(poses[0]->child("NbPoseNodes")->properties[0].as_long(), 5);
    // The unnamed mesh weighs only bone 1: its pose holds bone 1, its parent and the mesh.
    EXPECT_EQ(poses[1]->child("NbPoseNodes")->properties[0].as_long(), 3);
    // The length 18 is given explicitly because the embedded NUL would cut a C string short:
    // "Pose" (4) + NUL + \x01 + "skinCluster2" (12) = 18.
    EXPECT_EQ(poses[1]->properties[1].as_text(), std::string("Pose\0\x01skinCluster2", 18));
}

TEST_F(FbxWriter, FaultsOfTheSharedModel) {
    using fixtures::ModelFault;
    // A face index past the vertex count must fail as InvalidData and leave no file behind. Every
    // other fault must still write, with the bad link dropped as each case below checks.
    for (auto fault : fixtures::ALL_MODEL_FAULTS) {
        SCOPED_TRACE(fixtures::fault_name(fault));
        const Model model = fixtures::fixture_model(fault);
        if (fault == ModelFault::FacePastVertexCount) {
            auto saved = model.save(folder_ / "model", ModelFileType::Fbx);
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().kind, WriteErrorKind::InvalidData);
            EXPECT_TRUE(fs::is_empty(folder_));
            continue;
        }
        const auto file = write(model);
        const auto bones = objects_of(file, "Model", "LimbNode");
        ASSERT_EQ(bones.size(), 4u);
        const auto joints = by_name(objects_of(file, "Model", "Null"), "Joints")->properties[0].as_long();
        switch (fault) {
            // The out-of-range parent is dropped, so bone 2 becomes a root under "Joints".
            case ModelFault::BoneParentPastList:
                EXPECT_EQ(parent_of(file, bones[2]->properties[0].as_long()), joints);
                break;
            // A parent that does not come earlier in the list is dropped, so both affected bones
            // hang under "Joints".
            case ModelFault::BoneParentNotEarlier:
                EXPECT_EQ(parent_of(file, bones[1]->properties[0].as_long()), joints);
                EXPECT_EQ(parent_of(file, bones[2]->properties[0].as_long()), joints);
                break;
            // The material index past the list gives no material layer, and no material is linked
            // to the mesh model.
            case ModelFault::MaterialPastList: {
                const auto body = objects_of(file, "Geometry", "Mesh")[0];
                EXPECT_EQ(body->child("LayerElementMaterial"), nullptr);
                const auto mesh_model =
                    by_name(objects_of(file, "Model", "Mesh"), "QuarnMesh0")->properties[0].as_long();
                for (const auto* material : objects_of(file, "Material", "")) {
                    EXPECT_NE(parent_of(file, material->properties[0].as_long()), mesh_model);
                }
                break;
            }
            // The weight on the missing bone 4 is dropped, while bone 2 keeps its valid weight.
            case ModelFault::WeightBonePastSkeleton: {
                const auto clusters = objects_of(file, "Deformer", "Cluster");
                EXPECT_EQ(clusters.size(), 5u);  // no cluster for bone 4; bone 2 keeps vertex 2 only
                EXPECT_EQ(by_name(clusters, "QuarnMesh0_Bone2")->child("Indexes")->properties[0].integers(),
                          std::vector<std::int64_t>{2});
                break;
            }
            default: break;
        }
    }
}

// Weights that name bones of an empty skeleton produce no limb nodes, deformers or bind poses, yet
// all three geometries are still written.
TEST_F(FbxWriter, WeightsWithoutBonesWriteNoSkin) {
    const auto file = write(fixtures::fixture_model_without_bones());
    EXPECT_TRUE(objects_of(file, "Model", "LimbNode").empty());
    EXPECT_TRUE(objects_of(file, "Deformer", "").empty());
    EXPECT_TRUE(objects_of(file, "Pose", "").empty());
    EXPECT_EQ(objects_of(file, "Geometry", "Mesh").size(), 3u);
    // Without bones the first id goes to the first material.
    EXPECT_EQ(objects_of(file, "Material", "")[0]->properties[0].as_long(), 1);
}

// A name that is already a valid identifier keeps its form, and the suffixes _1, _2… skip names
// that are taken. For example, "a b" becomes a_b, then finds a_b and a_b_1 held by fitting names,
// so it gets a_b_2. A material equal to an earlier one shares its name, so the third "skin", which
// has a different image, gets skin_1.
TEST_F(FbxWriter, MaterialNamesAreUniqueAndNamesThatFitStayAsTheyAre) {
    using Names = std::vector<std::string>;
    // Materials differ by their image unless the case makes two equal ("=" before the name).
    const struct {
        Names given;
        Names written;
    } cases[] = {
        {{"a b", "a_b", "a_b_1"}, {"a_b_2", "a_b", "a_b_1"}},
        {{"a_b", "a b"}, {"a_b", "a_b_1"}},
        {{"a:b", "a b", "a_b"}, {"a_b_1", "a_b_2", "a_b"}},
        {{"if", "_if"}, {"_if_1", "_if"}},
        {{"skin", "=skin", "skin"}, {"skin", "skin", "skin_1"}},
        {{"", "material_0"}, {"material_0_1", "material_0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.given));
        Model model;
        for (std::size_t k = 0; k < c.given.size(); ++k) {
            const bool equal = c.given[k].starts_with('=');
            // A "=" entry reuses the image of the material before it, so the two materials are
            // equal in every field.
            const auto image = "textures/" + std::to_string(equal ? k - 1 : k);
            model.materials.push_back({.name = equal ? c.given[k].substr(1) : c.given[k],
                                       .textures = {{.file_name = image,
                                                     .usage = MaterialTextureRefUsage::Albedo,
                                                     .name = {},
                                                     .hash = 0}},
                                       .values = {}});
        }
        const auto file = write(model);
        Names written;
        for (const auto* material : objects_of(file, "Material", "")) written.push_back(object_name(*material));
        EXPECT_EQ(written, c.written);
    }
}

// A fault on the first write (0 bytes) and one partway through the file (5000 bytes) must both
// give an Io error and leave the folder empty, with neither a partial file nor any other file in
// it.
TEST_F(FbxWriter, AFailedWriteLeavesNoFile) {
    const Model model = fixtures::fixture_model();
    for (std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{5000}}) {
        ScopedWriteFault fault(bytes);
        auto saved = model.save(folder_ / "model", ModelFileType::Fbx);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
        EXPECT_TRUE(fs::is_empty(folder_));
    }
}

}  // namespace
}  // namespace quarn
