// The hostile-names model (model_fixture.hpp) in every format: each file names every bone, mesh
// and material once and readably, and assimp reads the OBJ, SMD and FBX files back with every
// weight on the bone it was given to and every face on its own material. assimp runs in a child
// process with a time limit, so a reader that loops or crashes fails the test instead of the run.
// (Blender reads the same files in blender_imports_test.cpp.)
#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>

#include "quarn-fbx/tests/reader/fbx_reader.hpp"
#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/maya_scene_check.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Faults = std::vector<std::string>;

constexpr unsigned READER_TIME_LIMIT_SECONDS = 30;

std::string text_of(const fs::path& path) {
    const auto bytes = fixtures::read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// `check` in a child process that the system stops after READER_TIME_LIMIT_SECONDS. Returns what
// the check found wrong, and how the child ended when it did not end well.
Faults in_child(const std::function<Faults()>& check) {
    int ends[2];
    if (::pipe(ends) != 0) return {"no pipe"};
    const pid_t child = ::fork();
    if (child < 0) return {"no child process"};
    if (child == 0) {
        ::close(ends[0]);
        ::alarm(READER_TIME_LIMIT_SECONDS);
        std::string report;
        for (const auto& fault : check()) report += fault + '\n';
        for (std::size_t sent = 0; sent < report.size();) {
            const auto written = ::write(ends[1], report.data() + sent, report.size() - sent);
            if (written <= 0) ::_exit(2);
            sent += std::size_t(written);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, std::size_t(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Faults faults = lines_of(report);
    if (WIFSIGNALED(status)) {
        faults.push_back(WTERMSIG(status) == SIGALRM
                             ? fmt::format("no result within {} seconds", READER_TIME_LIMIT_SECONDS)
                             : fmt::format("the reader crashed with signal {}", WTERMSIG(status)));
    } else if (WEXITSTATUS(status) != 0) {
        faults.push_back(fmt::format("the reader exited with {}", WEXITSTATUS(status)));
    }
    return faults;
}

// Every error assimp logs is a fault, but for those the format makes it log for any file.
struct ErrorLog : Assimp::LogStream {
    Faults* faults;
    std::vector<std::string_view> allowed;
    ErrorLog(Faults* collected, std::vector<std::string_view> expected) : faults(collected), allowed(expected) {}
    void write(const char* message) override {
        std::string_view text(message);
        if (text.ends_with('\n')) text.remove_suffix(1);
        const auto known = [&](std::string_view part) { return text.find(part) != std::string_view::npos; };
        if (!std::ranges::any_of(allowed, known)) faults->push_back(fmt::format("assimp logged: {}", text));
    }
};

// Reads the file with assimp, its own validation included, and lets `check` look at the scene.
Faults assimp_faults(const fs::path& file, std::vector<std::string_view> allowed,
                     const std::function<void(const aiScene&, Faults&)>& check) {
    return in_child([&] {
        Faults faults;
        Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL);
        Assimp::DefaultLogger::get()->attachStream(new ErrorLog(&faults, allowed), Assimp::Logger::Err);
        Assimp::Importer importer;
        if (const aiScene* scene = importer.ReadFile(file.string(), aiProcess_ValidateDataStructure)) {
            check(*scene, faults);
        } else {
            faults.push_back(std::string("assimp refused the file: ") + importer.GetErrorString());
        }
        Assimp::DefaultLogger::kill();
        return faults;
    });
}

void count_node_names(const aiNode& node, std::map<std::string, int>& counts) {
    ++counts[node.mName.C_Str()];
    for (unsigned c = 0; c < node.mNumChildren; ++c) count_node_names(*node.mChildren[c], counts);
}

// The bone a vertex of the hostile model was weighted to, from where it lies.
std::size_t source_bone(float x) { return std::size_t(std::floor(x / 2.0f)); }

// Every node name once, every bone of the model weighing vertices, each resting where the
// vertices it weighs were put, and every vertex's weights summing to 1.
void check_bones(const aiScene& scene, std::size_t bone_count, Faults& faults) {
    std::map<std::string, int> node_names;
    count_node_names(*scene.mRootNode, node_names);
    for (const auto& [name, count] : node_names) {
        if (count > 1) faults.push_back(fmt::format("{} nodes named {:?}", count, name));
    }
    std::set<std::string> weighing;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        std::vector<float> totals(mesh.mNumVertices, 0.0f);
        for (unsigned b = 0; b < mesh.mNumBones; ++b) {
            const aiBone& bone = *mesh.mBones[b];
            weighing.insert(bone.mName.C_Str());
            const aiNode* node = scene.mRootNode->FindNode(bone.mName);
            if (node == nullptr) {
                faults.push_back(fmt::format("no node for bone {:?}", bone.mName.C_Str()));
                continue;
            }
            aiMatrix4x4 global;
            for (const aiNode* n = node; n != nullptr; n = n->mParent) global = n->mTransformation * global;
            for (unsigned w = 0; w < bone.mNumWeights; ++w) {
                const auto& weight = bone.mWeights[w];
                totals[weight.mVertexId] += weight.mWeight;
                const float x = mesh.mVertices[weight.mVertexId].x;
                if (weight.mWeight > 0.5f && std::abs(global.a4 - fixtures::hostile_bone_x(source_bone(x))) > 1e-3f) {
                    faults.push_back(fmt::format("bone {:?} rests at x {} but weighs the vertex at x {}",
                                                 bone.mName.C_Str(), global.a4, x));
                }
            }
        }
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            if (std::abs(totals[v] - 1.0f) > 1e-4f) {
                faults.push_back(fmt::format("the vertex at x {} weighs {} in all", mesh.mVertices[v].x, totals[v]));
            }
        }
    }
    if (weighing.size() != bone_count) {
        faults.push_back(fmt::format("{} bones weigh vertices, expected {}", weighing.size(), bone_count));
    }
}

// The image of the material a mesh of the model names, or none.
std::string expected_image(const Model& model, std::size_t mesh) {
    const Material* material = model.material(model.meshes[mesh].material);
    return material == nullptr || material->textures.empty() ? std::string() : material->textures.front().file_name;
}

// Every face on the material its mesh named, found by the image it carries.
void check_materials(const aiScene& scene, const Model& model, Faults& faults) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        const aiMaterial& material = *scene.mMaterials[mesh.mMaterialIndex];
        aiString image;
        if (material.GetTexture(aiTextureType_DIFFUSE, 0, &image) != AI_SUCCESS) image.Clear();
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const std::size_t source = source_bone(mesh.mVertices[v].x) % model.meshes.size();
            if (image.C_Str() != expected_image(model, source)) {
                faults.push_back(fmt::format("a face of mesh {} shows {:?}, expected {:?}", source, image.C_Str(),
                                             expected_image(model, source)));
                break;
            }
        }
    }
}

// Names as a file lists them: each one non-empty, without control characters, and only once.
Faults name_faults(std::string_view what, const std::vector<std::string>& names) {
    Faults faults;
    std::set<std::string> seen;
    for (const auto& name : names) {
        const bool control =
            std::any_of(name.begin(), name.end(), [](char c) { return std::uint8_t(c) < 0x20 || c == 0x7F; });
        if (name.empty() || control) faults.push_back(fmt::format("{} {:?} is not readable", what, name));
        if (!seen.insert(name).second) faults.push_back(fmt::format("{} {:?} twice", what, name));
    }
    return faults;
}

// The text between the first and the last double quote of each line that starts with `prefix`
// and holds a quoted text.
std::vector<std::string> quoted_names(const std::string& text, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& line : lines_of(text)) {
        const auto first = line.find('"'), last = line.rfind('"');
        if (line.starts_with(prefix) && first < last) names.push_back(line.substr(first + 1, last - first - 1));
    }
    return names;
}

std::vector<std::string> words_after(const std::string& text, std::string_view prefix) {
    std::vector<std::string> words;
    for (const auto& line : lines_of(text)) {
        if (line.starts_with(prefix)) words.push_back(line.substr(prefix.size()));
    }
    return words;
}

class HostileNames : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto type : {ModelFileType::Obj, ModelFileType::ValveSmd, ModelFileType::XnaLara, ModelFileType::XModel,
                          ModelFileType::Kelp, ModelFileType::Maya, ModelFileType::Fbx}) {
            auto saved = model_.save(folder_ / "hostile", type);
            ASSERT_TRUE(saved) << int(type) << " " << saved.error().to_string();
        }
    }

    const Model model_ = fixtures::hostile_names_model();
    fixtures::TempFolder folder_;
};

TEST_F(HostileNames, EveryTextFormatNamesEachThingOnceAndReadably) {
    const auto smd = text_of(folder_ / "hostile.smd");
    const auto nodes = smd.substr(0, smd.find("end\n"));
    EXPECT_EQ(name_faults("SMD bone", quoted_names(nodes, "")), Faults{});

    const auto xmodel = text_of(folder_ / "hostile.xmodel_export");
    EXPECT_EQ(name_faults("XModel bone", quoted_names(xmodel, "BONE ")), Faults{});
    EXPECT_EQ(name_faults("XModel object", quoted_names(xmodel, "OBJECT ")), Faults{});

    // XNALara: the bone count, then name, parent and position lines per bone; then the meshes.
    const auto xnalara = lines_of(text_of(folder_ / "hostile.mesh.ascii"));
    ASSERT_EQ(xnalara.at(0), std::to_string(model_.skeleton.bones.size()));
    std::vector<std::string> bones;
    for (std::size_t b = 0; b < model_.skeleton.bones.size(); ++b) bones.push_back(xnalara.at(1 + 3 * b));
    EXPECT_EQ(name_faults("XNALara bone", bones), Faults{});

    // OBJ: one group per mesh, and every material a group uses is defined in the MTL.
    const auto obj = text_of(folder_ / "hostile.obj");
    EXPECT_EQ(name_faults("OBJ group", words_after(obj, "g ")), Faults{});
    const auto defined = words_after(text_of(folder_ / "hostile.mtl"), "newmtl ");
    for (const auto& used : words_after(obj, "usemtl ")) {
        EXPECT_NE(std::find(defined.begin(), defined.end(), used), defined.end()) << used;
    }

    // Maya: no node twice, and a bind script that selects only joints the scene creates.
    const auto scene = text_of(folder_ / "hostile.ma");
    EXPECT_EQ(fixtures::maya_scene_faults(scene), Faults{});
    EXPECT_EQ(fixtures::mel_script_faults(text_of(folder_ / "hostile_BIND.mel"), scene), Faults{});
}

TEST_F(HostileNames, EveryFormatKeepsTheBoneNamesThatFitItAsTheyAre) {
    std::map<std::string, std::vector<std::string>> bones;
    const auto smd = text_of(folder_ / "hostile.smd");
    bones["SMD"] = quoted_names(smd.substr(0, smd.find("end\n")), "");
    bones["XModel"] = quoted_names(text_of(folder_ / "hostile.xmodel_export"), "BONE ");
    const auto xnalara = lines_of(text_of(folder_ / "hostile.mesh.ascii"));
    for (std::size_t b = 0; b < model_.skeleton.bones.size(); ++b) bones["XNALara"].push_back(xnalara.at(1 + 3 * b));
    for (auto joint : quoted_names(text_of(folder_ / "hostile.ma"), "createNode joint ")) {
        bones["Maya"].push_back(joint.substr(0, joint.find('"')));
    }
    const auto kelp = fixtures::read_kelp_root(folder_ / "hostile.kelp");
    ASSERT_TRUE(kelp) << kelp.error();
    for (const auto* node : fixtures::depth_first(*kelp)) {
        if (node->identifier == "bone") bones["kelp"].push_back(node->get("n").strings.at(0));
    }
    const auto fbx = fbx_test::read_fbx_file((folder_ / "hostile.fbx").string());
    ASSERT_TRUE(fbx) << fbx.error();
    for (const auto* node : fbx->record("Objects")->all("Model")) {
        const auto name = node->properties.at(1).as_text();
        if (node->properties.at(2).as_text() == "LimbNode") bones["FBX"].push_back(name.substr(0, name.find('\0')));
    }

    // Names no format changes, each also wanted by something else: "a b" and "a:b" become "a_b"
    // and "if" becomes "_if" in some formats, nameless bone 24 falls back to "quarn_bone_24", and
    // the second bone or material named "dup" takes a suffix.
    const std::pair<std::size_t, std::string_view> kept[] = {
        {8, "quarn_bone_24"}, {9, "dup_1"}, {14, "a_b"}, {17, "_if"}};
    for (const auto& [format, names] : bones) {
        ASSERT_EQ(names.size(), model_.skeleton.bones.size()) << format;
        for (const auto& [bone, name] : kept) EXPECT_EQ(names[bone], name) << format << " bone " << bone;
    }
}

TEST_F(HostileNames, AssimpFindsEveryWeightOnItsBoneAndEveryFaceOnItsMaterial) {
    const auto bone_count = model_.skeleton.bones.size();
    // What assimp logs for any file of ours: a weight on the vertex's parent node in SMD, the
    // mesh without a material in FBX, the illumination model in MTL.
    EXPECT_EQ(assimp_faults(folder_ / "hostile.smd", {"Bone index overflow"},
                            [&](const aiScene& scene, Faults& faults) { check_bones(scene, bone_count, faults); }),
              Faults{});
    EXPECT_EQ(assimp_faults(folder_ / "hostile.fbx", {"no material assigned to mesh"},
                            [&](const aiScene& scene, Faults& faults) {
                                check_bones(scene, bone_count, faults);
                                check_materials(scene, model_, faults);
                            }),
              Faults{});
    EXPECT_EQ(assimp_faults(folder_ / "hostile.obj", {"unexpected illumination model"},
                            [&](const aiScene& scene, Faults& faults) { check_materials(scene, model_, faults); }),
              Faults{});
}

TEST(SkeletonLessSmd, AssimpTakesTheRootNodeAsEveryVertexsBone) {
    // The fixture without bones keeps its weight slots; its third mesh has none at all.
    const Model model = fixtures::fixture_model_without_bones();
    fixtures::TempFolder folder;
    ASSERT_TRUE(model.save(folder / "boneless", ModelFileType::ValveSmd));
    const auto faults = assimp_faults(folder / "boneless.smd", {}, [&](const aiScene& scene, Faults& found) {
        unsigned vertices = 0;
        for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
            const aiMesh& mesh = *scene.mMeshes[m];
            vertices += mesh.mNumVertices;
            for (unsigned b = 0; b < mesh.mNumBones; ++b) {
                const aiBone& bone = *mesh.mBones[b];
                if (std::string_view(bone.mName.C_Str()) != "root") found.push_back(bone.mName.C_Str());
                if (bone.mNumWeights != mesh.mNumVertices) found.push_back("a vertex without its root weight");
            }
        }
        if (vertices != 3 * (2 + 1 + 1)) found.push_back(fmt::format("{} vertices", vertices));
    });
    EXPECT_EQ(faults, Faults{});
}

}  // namespace
}  // namespace quarn
