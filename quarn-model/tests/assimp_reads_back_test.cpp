// assimp, a reader our users' tools are built on, reads our OBJ, SMD and FBX files of the shared
// model back: what it finds must be what the model holds, and it must log no error.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>

#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Collects what assimp logs as errors: it returns a scene even after some of them.
struct ErrorLog : Assimp::LogStream {
    std::vector<std::string> errors;
    void write(const char* message) override { errors.emplace_back(message); }
};

class AssimpReadsBack : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("assimp_reads_back_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL);
        log_ = new ErrorLog;
        Assimp::DefaultLogger::get()->attachStream(log_, Assimp::Logger::Err);
    }
    void TearDown() override {
        Assimp::DefaultLogger::kill();
        fs::remove_all(folder_);
    }

    // `allowed`: errors assimp logs for what the format asks us to write.
    const aiScene* read(const Model& model, ModelFileType type, const char* file,
                        std::initializer_list<std::string_view> allowed) {
        auto saved = model.save(folder_ / "model", type);
        EXPECT_TRUE(saved.has_value()) << saved.error().to_string();
        const aiScene* scene = importer_.ReadFile((folder_ / file).string(), 0);
        EXPECT_NE(scene, nullptr) << importer_.GetErrorString();
        for (const auto& error : log_->errors) {
            const auto found = [&](std::string_view text) { return error.find(text) != std::string::npos; };
            EXPECT_TRUE(std::ranges::any_of(allowed, found)) << error;
        }
        return scene;
    }

    static std::string texture(const aiMaterial& material, aiTextureType type) {
        aiString path;
        if (material.GetTexture(type, 0, &path) != AI_SUCCESS) return {};
        return path.C_Str();
    }
    static std::string name(const aiMaterial& material) {
        aiString text;
        material.Get(AI_MATKEY_NAME, text);
        return text.C_Str();
    }

    fs::path folder_;
    Assimp::Importer importer_;
    ErrorLog* log_ = nullptr;  // owned by the logger
};

bool near(const aiVector3D& a, const Vector3& b) {
    return std::abs(a.x - b.x) < 1e-6f && std::abs(a.y - b.y) < 1e-6f && std::abs(a.z - b.z) < 1e-6f;
}

TEST_F(AssimpReadsBack, Obj) {
    const Model model = fixtures::fixture_model();
    // assimp knows neither "map_Unk" (the unknown texture's keyword) nor illumination models past 2,
    // and makes its own material for the mesh without one, whose "default_material" the MTL leaves
    // undefined.
    const aiScene* scene =
        read(model, ModelFileType::Obj, "model.obj",
             {"unknown texture type", "unexpected illumination model", "failed to locate material default_material"});
    ASSERT_NE(scene, nullptr);
    // One assimp mesh per group; every face corner with its own position, normal and UV.
    ASSERT_EQ(scene->mNumMeshes, model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const Mesh& mesh = model.meshes[m];
        const aiMesh& read = *scene->mMeshes[m];
        ASSERT_EQ(read.mNumFaces, mesh.faces.size()) << m;
        ASSERT_EQ(read.HasTextureCoords(0), mesh.vertices.uv_layers() > 0) << m;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const aiFace& face = read.mFaces[f];
            ASSERT_EQ(face.mNumIndices, 3u);
            for (std::size_t corner = 0; corner < 3; ++corner) {
                const auto vertex = mesh.faces[f][2 - corner];  // written c, b, a
                const auto index = face.mIndices[corner];
                EXPECT_TRUE(near(read.mVertices[index], mesh.vertices.position(vertex))) << m << " " << f;
                EXPECT_TRUE(near(read.mNormals[index], mesh.vertices.normal(vertex))) << m << " " << f;
                if (read.HasTextureCoords(0)) {
                    const Vector2 uv = mesh.vertices.uv(vertex, 0);
                    EXPECT_TRUE(near(read.mTextureCoords[0][index], {uv.x, 1.0f - uv.y, 0.0f})) << m << " " << f;
                }
            }
        }
        const aiMaterial& material = *scene->mMaterials[read.mMaterialIndex];
        if (const Material* expected = model.material(mesh.material); expected && !expected->name.empty()) {
            EXPECT_EQ(name(material), expected->name);
        }
    }
    const aiMaterial& skin = *scene->mMaterials[scene->mMeshes[0]->mMaterialIndex];
    EXPECT_EQ(texture(skin, aiTextureType_DIFFUSE), "textures/skin_albedo");
    EXPECT_EQ(texture(skin, aiTextureType_NORMALS), "textures/skin_normal");
}

TEST_F(AssimpReadsBack, Smd) {
    const Model model = fixtures::fixture_model();
    // assimp calls a link to the vertex's parent bone an overflow and gives its weight to that bone.
    const aiScene* scene = read(model, ModelFileType::ValveSmd, "model.smd", {"Bone index overflow"});
    ASSERT_NE(scene, nullptr);
    std::size_t faces = 0;
    std::map<std::string, std::map<unsigned, float>> weights;  // bone -> vertex -> weight
    std::vector<aiVector3D> positions;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh& mesh = *scene->mMeshes[m];
        faces += mesh.mNumFaces;
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w) {
                const auto& weight = mesh.mBones[b]->mWeights[w];
                weights[mesh.mBones[b]->mName.C_Str()][unsigned(positions.size()) + weight.mVertexId] += weight.mWeight;
            }
        }
        positions.insert(positions.end(), mesh.mVertices, mesh.mVertices + mesh.mNumVertices);
    }
    EXPECT_EQ(faces, 4u);
    // The body's vertex 1 (0.75 on pelvis, 0.25 on arm_l) is listed wherever its position is.
    std::size_t found = 0;
    for (unsigned v = 0; v < positions.size(); ++v) {
        if (!near(positions[v], {1, 0, 0})) continue;
        ++found;
        EXPECT_FLOAT_EQ(weights["pelvis"][v], 0.75f);
        EXPECT_FLOAT_EQ(weights["arm_l"][v], 0.25f);
    }
    EXPECT_EQ(found, 1u);
    // The bones form the skeleton's tree.
    const aiNode* pelvis = scene->mRootNode->FindNode("pelvis");
    const aiNode* arm = scene->mRootNode->FindNode("arm_l");
    ASSERT_NE(pelvis, nullptr);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(std::string(arm->mParent->mName.C_Str()), "quarn_bone_1");
    EXPECT_EQ(arm->mParent->mParent, pelvis);
}

TEST_F(AssimpReadsBack, Fbx) {
    const Model model = fixtures::fixture_model();
    // The mesh "plain" has no material, which assimp logs as an error.
    const aiScene* scene = read(model, ModelFileType::Fbx, "model.fbx", {"no material assigned to mesh"});
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, model.meshes.size());
    const aiMesh& body = *scene->mMeshes[0];
    const Mesh& source = model.meshes[0];
    EXPECT_EQ(body.mNumFaces, 2u);
    EXPECT_EQ(std::string(body.GetTextureCoordsName(0)->C_Str()), "map1");
    EXPECT_EQ(std::string(body.GetTextureCoordsName(1)->C_Str()), "map2");
    EXPECT_TRUE(body.HasVertexColors(2));
    // assimp gives every face corner its own vertex: each carries its source vertex's weights.
    std::map<std::string, const aiBone*> bones;
    for (unsigned b = 0; b < body.mNumBones; ++b) bones[body.mBones[b]->mName.C_Str()] = body.mBones[b];
    EXPECT_EQ(bones.size(), 4u);
    for (std::size_t b = 0; b < 3; ++b) {
        const std::string bone_name = b == 1 ? "quarn_bone_1" : *model.skeleton.bones[b].name;
        ASSERT_TRUE(bones.count(bone_name)) << bone_name;
        const aiBone& bone = *bones[bone_name];
        std::map<unsigned, float> read_weights;
        for (unsigned w = 0; w < bone.mNumWeights; ++w)
            read_weights[bone.mWeights[w].mVertexId] += bone.mWeights[w].mWeight;
        for (unsigned v = 0; v < body.mNumVertices; ++v) {
            float expected = 0;
            for (std::uint64_t s = 0; s < source.vertices.len(); ++s) {
                if (!near(body.mVertices[v], source.vertices.position(s))) continue;
                for (const auto& [slot_bone, weight] : source.vertices.vertex_weights(s)) {
                    if (slot_bone == b) expected = weight;
                }
            }
            EXPECT_FLOAT_EQ(read_weights[v], expected) << bone_name << " " << v;
        }
        // Offset matrix: inverse(bone global) × mesh global, both from the node transforms.
        // (Bone 2's non-uniform scale under a turned parent has no node form; its world matrix
        // is what the clusters hold, which Blender's test checks.)
        if (b == 2) continue;
        const aiNode* node = scene->mRootNode->FindNode(bone_name.c_str());
        ASSERT_NE(node, nullptr);
        aiMatrix4x4 global;
        for (const aiNode* p = node; p; p = p->mParent) global = p->mTransformation * global;
        aiMatrix4x4 mesh_global;
        for (const aiNode* p = scene->mRootNode->FindNode("QuarnMesh0"); p; p = p->mParent) {
            mesh_global = p->mTransformation * mesh_global;
        }
        const aiMatrix4x4 expected = global.Inverse() * mesh_global;
        for (unsigned r = 0; r < 4; ++r) {
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_NEAR(bone.mOffsetMatrix[r][c], expected[r][c], 1e-4) << bone_name << r << c;
        }
    }
    // Materials of the meshes with their texture paths.
    const aiMaterial& skin = *scene->mMaterials[body.mMaterialIndex];
    EXPECT_EQ(name(skin), "skin");
    EXPECT_EQ(texture(skin, aiTextureType_DIFFUSE), "textures/skin_albedo");
    EXPECT_EQ(texture(skin, aiTextureType_NORMALS), "textures/skin_normal");
}

}  // namespace
}  // namespace quarn
