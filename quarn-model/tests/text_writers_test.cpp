// The OBJ, SMD, XNALara and XModel writers: golden texts of a small two-bone model and the cases
// each format treats specially.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "quarn-model/model.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/output_file.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Each test gets its own empty folder under the system temp directory, so every file a save
// produces, including leftovers, can be listed and read back by name.
class TextWriters : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and different tests apart; removing
        // first clears anything an interrupted earlier run left under the same name.
        folder_ = fs::temp_directory_path() / ("text_writers_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string read(const fs::path& name) const {
        // Binary mode compares the bytes exactly as written, with no newline translation.
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The writers put their own extension on the path, so "model.x" comes out as model.obj,
    // model.smd and so on; `written` names the file to read back. The streamed error is only
    // evaluated when the check fails, so error() is never called on a successful save.
    std::string save(const Model& model, ModelFileType type, const char* written) {
        auto saved = model.save(folder_ / "model.x", type);
        EXPECT_TRUE(saved.has_value()) << saved.error().to_string();
        return read(written);
    }

    // Splits the saved text at each newline; the final newline ends the last line without adding
    // an empty one, so "a\nb\n" gives {"a", "b"}.
    std::vector<std::string> lines(const Model& model, ModelFileType type, const char* written) {
        std::vector<std::string> result;
        std::string text = save(model, type, written);
        for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
            end = text.find('\n', start);
            result.push_back(text.substr(start, end - start));
        }
        return result;
    }
    // Only file names are returned; the failure tests expect this list to be empty.
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder_)) found.push_back(entry.path().filename());
        return found;
    }

    fs::path folder_;
};

// Whole-line match: a line that merely contains `line` does not count.
bool contains(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A mesh of `vertices` vertices (position x = index) with the given layer counts and faces.
Mesh mesh_of(std::uint64_t vertices, std::uint64_t uv_layers, std::uint64_t weights, std::uint64_t colours,
             FaceBuffer faces = {}) {
    Mesh mesh;
    // The constructor takes colours first, unlike this helper's parameter order.
    mesh.vertices = VertexBuffer(colours, uv_layers, weights);
    // Position x = index lets a written line be traced back to its vertex; normals are left unset.
    for (std::uint64_t v = 0; v < vertices; ++v) mesh.vertices.set_position(mesh.vertices.push(), {float(v), 0, 0});
    mesh.faces = std::move(faces);
    return mesh;
}

// The four text formats, looped over by the fault and failure tests below.
const ModelFileType TEXT_TYPES[] = {ModelFileType::Obj, ModelFileType::ValveSmd, ModelFileType::XnaLara,
                                    ModelFileType::XModel};

TEST_F(TextWriters, GoldenTextsOfATwoBoneModel) {
    // Details the goldens pin: XNALara writes the one face as "0 1 2", OBJ and SMD list its
    // corners as 2, 1, 0 (1-based in OBJ) and XModel as 2, 0, 1. SMD writes bone 1 relative to its
    // parent, at 1 0 0 with a z rotation of 1.570796, a quarter turn; XModel and XNALara write it
    // at 1 0 1, the root's 0 0 1 added, and XModel turns its X axis to 0 1 0. XNALara's colour 255
    // 0 51 255 is XModel's 1.0 0.0 0.2 1.0, since 51 / 255 = 0.2.
    const Model model = fixtures::two_bone_model();
    EXPECT_EQ(save(model, ModelFileType::Obj, "model.obj"), R"golden(# Exported by QuarnLib
# Please credit Kavrin for use of this asset!

mtllib model.mtl

v 0.000000 0.000000 0.000000
v 1.000000 0.000000 0.000000
v 0.000000 1.000000 0.500000
vt 0.000000 0.500000
vt 0.250000 0.500000
vt 0.500000 0.500000
vn 0.000000 0.000000 1.000000
vn 0.000000 0.000000 1.000000
vn 0.000000 0.000000 1.000000
g Body__1
usemtl skin
f 3/3/3 2/2/2 1/1/1
)golden");
    // The MTL file is written beside model.obj in the same save, under the name its mtllib line
    // gives.
    EXPECT_EQ(read("model.mtl"), R"golden(newmtl skin
illum 4
Kd 0.00 0.00 0.00
Ka 0.00 0.00 0.00
Ks 0.50 0.50 0.50
map_Kd textures/skin.png
)golden");
    // SMD quotes bone names with their space, where XModel writes "left_arm".
    EXPECT_EQ(save(model, ModelFileType::ValveSmd, "model.smd"), R"golden(version 1
// Exported by QuarnLib
// Please credit Kavrin for use of this asset!
nodes
0 "root" -1
1 "left arm" 0
end
skeleton
time 0
0 0.000000 0.000000 1.000000 0.000000 -0.000000 0.000000
1 1.000000 0.000000 0.000000 0.000000 -0.000000 1.570796
end
triangles
skin
0 0.000000 1.000000 0.500000 0.000000 0.000000 1.000000 0.500000 0.500000 2 0 0.750000 1 0.250000
0 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.250000 0.500000 2 0 0.750000 1 0.250000
0 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.500000 2 0 0.750000 1 0.250000
end
)golden");
    // XNALara writes one value group per line: bone count, then each bone's name, parent and
    // position; then per mesh its name, UV layer count, texture count, each texture with its UV
    // layer, vertex count, each vertex's position, normal, colour, UVs, four bones and four
    // weights, and finally face count and faces.
    EXPECT_EQ(save(model, ModelFileType::XnaLara, "model.mesh.ascii"), R"golden(2
root
-1
0.000000 0.000000 1.000000
left arm
0
1.000000 0.000000 1.000000
1
Body _1
1
1
textures/skin.png
0
3
0.000000 0.000000 0.000000
0.000000 0.000000 1.000000
255 0 51 255
0.000000 0.500000
0 1 0 0
0.750000 0.250000 0.000000 0.000000
1.000000 0.000000 0.000000
0.000000 0.000000 1.000000
255 0 51 255
0.250000 0.500000
0 1 0 0
0.750000 0.250000 0.000000 0.000000
0.000000 1.000000 0.500000
0.000000 0.000000 1.000000
255 0 51 255
0.500000 0.500000
0 1 0 0
0.750000 0.250000 0.000000 0.000000
1
0 1 2
)golden");
    // XModel lists each vertex's bone links, then per triangle corner its normal, its colour as
    // floats and its UV, then the object and material tables; the texture enters the material as
    // "color:" plus its path.
    EXPECT_EQ(save(model, ModelFileType::XModel, "model.xmodel_export"), R"golden(// Exported by QuarnLib
// Please credit Kavrin for use of this asset!
MODEL
VERSION 6
NUMBONES 2
BONE 0 -1 "root"
BONE 1 0 "left_arm"

BONE 0
OFFSET 0.000000, 0.000000, 1.000000
SCALE 1.000000, 1.000000, 1.000000
X 1.000000, 0.000000, 0.000000
Y 0.000000, 1.000000, 0.000000
Z 0.000000, 0.000000, 1.000000

BONE 1
OFFSET 1.000000, 0.000000, 1.000000
SCALE 1.000000, 1.000000, 1.000000
X 0.000000, 1.000000, 0.000000
Y -1.000000, 0.000000, 0.000000
Z 0.000000, 0.000000, 1.000000

NUMVERTS 3
VERT 0
OFFSET 0.000000, 0.000000, 0.000000
BONES 2
BONE 0 0.750000
BONE 1 0.250000
VERT 1
OFFSET 1.000000, 0.000000, 0.000000
BONES 2
BONE 0 0.750000
BONE 1 0.250000
VERT 2
OFFSET 0.000000, 1.000000, 0.500000
BONES 2
BONE 0 0.750000
BONE 1 0.250000
NUMFACES 1
TRI 0 0 0 0
VERT 2
NORMAL 0.000000 0.000000 1.000000
COLOR 1.000000 0.000000 0.200000 1.000000
UV 1 0.500000 0.500000
VERT 0
NORMAL 0.000000 0.000000 1.000000
COLOR 1.000000 0.000000 0.200000 1.000000
UV 1 0.000000 0.500000
VERT 1
NORMAL 0.000000 0.000000 1.000000
COLOR 1.000000 0.000000 0.200000 1.000000
UV 1 0.250000 0.500000
NUMOBJECTS 1
OBJECT 0 "Body__1"
NUMMATERIALS 1
MATERIAL 0 "skin" "Phong" "color:textures/skin.png"
COLOR 0.000000 0.000000 0.000000 1.000000
TRANSPARENCY 0.000000 0.000000 0.000000 1.000000
AMBIENTCOLOR 1.000000 1.000000 1.000000 1.000000
INCANDESCENCE 0.000000 0.000000 0.000000 1.000000
COEFFS 0.800000 0.000000
GLOW 0.000000 0
REFRACTIVE 6 1.000000
SPECULARCOLOR 0.500000 0.500000 0.500000 1.000000
REFLECTIVECOLOR 0.000000 0.000000 0.000000 1.000000
REFLECTIVE 1 0.500000
BLINN -1.000000 -1.000000
PHONG 20.000000
)golden");
}

// One v and vn line is written per face corner, not per vertex: the meshes' 2, 1, 0 and 1 faces
// give 6 + 3 + 0 + 3 = 12 of each, and the numbering runs on across groups.
TEST_F(TextWriters, ObjGroupsFacesAndMaterials) {
    Model model;
    model.meshes = {mesh_of(3, 1, 0, 0, {{0, 1, 2}, {2, 1, 0}}), mesh_of(3, 0, 0, 0, {{0, 1, 2}}), mesh_of(0, 0, 0, 0),
                    mesh_of(3, 1, 0, 0, {{0, 1, 2}})};
    // Space and '#' both become underscores in the group name; unnamed meshes are written as
    // QuarnMesh plus their index.
    model.meshes[0].name = "Body #2";
    model.meshes[1].material = 7;  // past the list
    const auto obj = lines(model, ModelFileType::Obj, "model.obj");
    // Starting at the first group skips the header and the vertex lines; the empty mesh still gets
    // its group and usemtl line.
    const std::vector<std::string> groups(std::find(obj.begin(), obj.end(), "g Body__2"), obj.end());
    // "vt" lines are numbered apart: the mesh without UV layers writes none, so mesh 3's faces
    // name vt 7 to 9 while their positions are 10 to 12.
    EXPECT_EQ(groups,
              (std::vector<std::string>{"g Body__2", "usemtl default_material", "f 3/3/3 2/2/2 1/1/1",
                                        "f 6/6/6 5/5/5 4/4/4", "g QuarnMesh1", "usemtl default_material",
                                        "f 9//9 8//8 7//7", "g QuarnMesh2", "usemtl default_material", "g QuarnMesh3",
                                        "usemtl default_material", "f 12/9/12 11/8/11 10/7/10"}));
    EXPECT_EQ(std::count_if(obj.begin(), obj.end(), [](const std::string& l) { return l.starts_with("vt "); }), 9);
    EXPECT_EQ(std::count_if(obj.begin(), obj.end(), [](const std::string& l) { return l.starts_with("v "); }), 12);
    EXPECT_EQ(std::count_if(obj.begin(), obj.end(), [](const std::string& l) { return l.starts_with("vn "); }), 12);
    // The material every group names is defined, once.
    EXPECT_EQ(read("model.mtl"),
              "newmtl default_material\nillum 4\nKd 0.00 0.00 0.00\nKa 0.00 0.00 0.00\nKs 0.50 0.50 0.50\n");
}

// Without meshes only the header and mtllib line are written, yet the MTL still defines the
// material, "a b" becoming "a_b".
TEST_F(TextWriters, ObjWithoutMeshesHasTheHeaderOnly) {
    Model model;
    model.materials = {Material{"a b", {}, {}}};
    EXPECT_EQ(save(model, ModelFileType::Obj, "model.obj"),
              "# Exported by QuarnLib\n# Please credit Kavrin for use of this asset!\n\nmtllib model.mtl\n\n");
    EXPECT_EQ(read("model.mtl"), "newmtl a_b\nillum 4\nKd 0.00 0.00 0.00\nKa 0.00 0.00 0.00\nKs 0.50 0.50 0.50\n");
}

// Albedo and Diffuse share map_Kd, and Gloss and Roughness share map_Pr; albedo.png and gloss.png,
// inserted first, win. The normal map goes to norm, the cavity texture named "cavity" to detail,
// and the Specular and Count references write nothing.
TEST_F(TextWriters, MtlWritesTheFirstTextureOfEachKeyword) {
    using Usage = MaterialTextureRefUsage;
    Model model;
    Material material{"m", {}, {}};
    for (const MaterialTextureRef& reference :
         std::vector<MaterialTextureRef>{{"albedo.png", Usage::Albedo, "", 1},
                                         {"diffuse.png", Usage::Diffuse, "", 2},
                                         {"normal.png", Usage::Normal, "", 3},
                                         {"gloss.png", Usage::Gloss, "", 4},
                                         {"rough.png", Usage::Roughness, "", 5},
                                         {"empty.png", Usage::Specular, "", 0},
                                         {"named.png", Usage::Cavity, "cavity", 0},
                                         {"count.png", Usage::Count, "", 6}}) {
        material.insert_texture(reference);
    }
    model.materials = {material};
    save(model, ModelFileType::Obj, "model.obj");
    EXPECT_EQ(read("model.mtl"),
              "newmtl m\nillum 4\nKd 0.00 0.00 0.00\nKa 0.00 0.00 0.00\nKs 0.50 0.50 0.50\n"
              "map_Kd albedo.png\nnorm normal.png\nmap_Pr gloss.png\ndetail named.png\n");
}

TEST_F(TextWriters, SmdNamesWeightsAndMissingLayers) {
    Model model;
    // Bones 2 and 4 stay unnamed and are written as quarn_bone_ plus their index.
    model.skeleton.bones.resize(5);
    // Trimmed at both ends, with ':' and '"' replaced by '_' and the inner space kept: "a_b _c_".
    model.skeleton.bones[0].name = " a:b \"c\" ";
    model.skeleton.bones[1].name = "second";
    model.skeleton.bones[1].parent = 3;  // a later bone: written as a root
    model.skeleton.bones[3].parent = 0;
    // Parent 99 is past the five bones and, like bone 1's later parent, is written as -1; bone 3's
    // earlier parent 0 is kept.
    model.skeleton.bones[4].parent = 99;
    auto mesh = mesh_of(3, 0, 3, 0, {{0, 1, 2}});
    mesh.vertices.set_weight(0, 0, {3, 0.25f});
    mesh.vertices.set_weight(0, 1, {3, 0.25f});
    mesh.vertices.set_weight(0, 2, {9, 0.5f});  // no such bone: left out
    model.meshes = {mesh, mesh_of(3, 0, 0, 0, {{0, 1, 2}})};
    const auto smd = lines(model, ModelFileType::ValveSmd, "model.smd");
    EXPECT_EQ(std::vector<std::string>(smd.begin() + 4, smd.begin() + 9),
              (std::vector<std::string>{"0 \"a_b _c_\" -1", "1 \"second\" -1", "2 \"quarn_bone_2\" -1",
                                        "3 \"quarn_bone_3\" 0", "4 \"quarn_bone_4\" -1"}));
    // Vertex 0 of the weighted mesh: its two 0.25 links on bone 3 merge into one link of 0.5 and
    // the bone-9 link is dropped, leaving a link count of 1; with no UV layer the UV is written as
    // 0 1.
    EXPECT_TRUE(
        contains(smd, "0 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1 3 0.500000"));
    // Vertex 1 has only unset slots, which all name bone 0 with weight 0, so it writes one link to
    // bone 0 of 0.
    EXPECT_TRUE(
        contains(smd, "0 1.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1 0 0.000000"));
    // A vertex of the mesh without a weight layer writes a link count of 0 and no links.
    EXPECT_TRUE(contains(smd, "0 2.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0"));
    // The two one-face meshes give two "triangles" lines and, no materials being defined, two
    // default_material lines.
    EXPECT_EQ(std::count(smd.begin(), smd.end(), "triangles"), 2);
    EXPECT_EQ(std::count(smd.begin(), smd.end(), "default_material"), 2);
}

TEST_F(TextWriters, SmdWithoutBonesOrMeshes) {
    // Vertex lines name a parent node: a model without bones gets one at the origin.
    EXPECT_EQ(save(Model{}, ModelFileType::ValveSmd, "model.smd"),
              "version 1\n// Exported by QuarnLib\n// Please credit Kavrin for use of this asset!\n"
              "nodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n"
              "0 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\nend\n");
}

TEST_F(TextWriters, XnaLaraKeepsTheFourLargestWeightsNormalised) {
    struct Case {
        std::vector<VertexWeight> slots;
        const char* bones;
        const char* weights;
    };
    // First case: bone 5's zero is dropped, the top four already sum to 1, and the 0.2 tie comes
    // out bone 1 before bone 3. Second: 0.3 and 0.3 scale to 0.5 each, and empty places are bone 0
    // with weight 0. Last: the negative weight and bone 7, past the six bones, are dropped, and
    // 0.5 alone scales to 1.
    const Case cases[] = {
        {{{1, 0.2f}, {2, 0.5f}, {3, 0.2f}, {4, 0.1f}, {5, 0.0f}}, "2 1 3 4", "0.500000 0.200000 0.200000 0.100000"},
        {{{1, 0.3f}, {2, 0.3f}}, "1 2 0 0", "0.500000 0.500000 0.000000 0.000000"},
        {{}, "0 0 0 0", "0.000000 0.000000 0.000000 0.000000"},
        {{{1, 0.5f}, {1, 0.5f}}, "1 1 0 0", "0.500000 0.500000 0.000000 0.000000"},              // not merged
        {{{1, -1.0f}, {7, 1.0f}, {2, 0.5f}}, "2 0 0 0", "1.000000 0.000000 0.000000 0.000000"},  // bone 7 is missing
    };
    for (const auto& c : cases) {
        Model model;
        model.skeleton.bones.resize(6);
        auto mesh = mesh_of(1, 0, c.slots.size(), 0);
        for (std::size_t j = 0; j < c.slots.size(); ++j) mesh.vertices.set_weight(0, j, c.slots[j]);
        model.meshes = {mesh};
        const auto text = lines(model, ModelFileType::XnaLara, "model.mesh.ascii");
        // With no UV layers and no faces the vertex ends the file as colour, bones, weights, then
        // the face count 0, hence the offsets from the end.
        ASSERT_GE(text.size(), 6u);
        EXPECT_EQ(text[text.size() - 3], c.bones);
        EXPECT_EQ(text[text.size() - 2], c.weights);
        EXPECT_EQ(text[text.size() - 4], "255 255 255 255");  // no colour layer
    }
}

TEST_F(TextWriters, XnaLaraNamesOneTexturePerUvLayer) {
    Model model = fixtures::two_bone_model();
    // One vertex and two UV layers, keeping material 0 and its texture textures/skin.png.
    model.meshes[0] = mesh_of(1, 2, 0, 0);
    model.meshes[0].material = 0;
    const auto text = lines(model, ModelFileType::XnaLara, "model.mesh.ascii");
    const auto mesh = std::find(text.begin(), text.end(), "QuarnMesh0");
    // After the mesh name come the UV layer count, the texture count and each texture with its
    // layer index: the material's one texture is listed once per UV layer, for layers 0 and 1,
    // before the vertex count 1.
    EXPECT_EQ(
        std::vector<std::string>(mesh, mesh + 8),
        (std::vector<std::string>{"QuarnMesh0", "2", "2", "textures/skin.png", "0", "textures/skin.png", "1", "1"}));
}

TEST_F(TextWriters, XModelSwitchesToWideRecordsPastTheirLimits) {
    // 65535 vertices still use NUMVERTS and VERT records while 70000 use NUMVERTS32 and VERT32;
    // index 65534 is the last vertex of the first case and exists in both.
    for (auto [vertices, wide] : {std::pair{std::uint64_t{65535}, false}, {std::uint64_t{70000}, true}}) {
        Model model;
        model.meshes = {mesh_of(vertices, 0, 0, 0, {{0, 1, 2}})};
        const auto text = save(model, ModelFileType::XModel, "model.xmodel_export");
        EXPECT_EQ(text.find(fmt::format("\nNUMVERTS32 {}\n", vertices)) != std::string::npos, wide) << vertices;
        EXPECT_EQ(text.find(fmt::format("\nNUMVERTS {}\n", vertices)) != std::string::npos, !wide) << vertices;
        EXPECT_EQ(text.find("\nVERT32 65534\n") != std::string::npos, wide);
        EXPECT_EQ(text.find("\nVERT 65534\n") != std::string::npos, !wide);
    }
    Model model;
    // 257 one-face meshes: object index 255 still fits TRI, 256 needs TRI16, and all of them share
    // the one default material.
    for (int m = 0; m < 257; ++m) model.meshes.push_back(mesh_of(3, 0, 0, 0, {{0, 1, 2}}));
    const auto text = lines(model, ModelFileType::XModel, "model.xmodel_export");
    EXPECT_TRUE(contains(text, "TRI 255 0 0 0"));
    EXPECT_TRUE(contains(text, "TRI16 256 0 0 0"));
    EXPECT_TRUE(contains(text, "NUMMATERIALS 1"));
}

TEST_F(TextWriters, XModelMaterials) {
    using Usage = MaterialTextureRefUsage;
    Model model;
    // A 121-character texture path fits the material's texture field; with one character more the
    // material is written with an empty texture string.
    const std::string long_name(121, 'a');
    model.materials = {Material{"fits", {{long_name, Usage::Diffuse, "", 1}}, {}},
                       Material{"too long", {{long_name + "b", Usage::Albedo, "", 1}}, {}}};
    model.meshes = {mesh_of(3, 0, 0, 0, {{0, 1, 2}}), mesh_of(3, 0, 0, 0, {{0, 1, 2}}),
                    mesh_of(3, 0, 0, 0, {{0, 1, 2}})};
    model.meshes[0].material = 1;
    model.meshes[2].material = 2;  // past the list: the default material
    const auto text = lines(model, ModelFileType::XModel, "model.xmodel_export");
    // TRI gives the object index, then the material index: mesh 1 has no material and, like mesh
    // 2, takes the default, appended at index 2 after the two defined materials.
    EXPECT_TRUE(contains(text, "TRI 0 1 0 0"));
    EXPECT_TRUE(contains(text, "TRI 1 2 0 0"));
    EXPECT_TRUE(contains(text, "TRI 2 2 0 0"));
    EXPECT_TRUE(contains(text, "NUMMATERIALS 3"));
    EXPECT_TRUE(contains(text, "MATERIAL 0 \"fits\" \"Phong\" \"color:" + long_name + "\""));
    EXPECT_TRUE(contains(text, "MATERIAL 1 \"too_long\" \"Phong\" \"\""));
    EXPECT_TRUE(contains(text, "MATERIAL 2 \"default_material\" \"Phong\" \"\""));
    EXPECT_EQ(std::count(text.begin(), text.end(), "PHONG 20.000000"), 3);
    // Meshes without UV or colour layers write UV 0 0 and a white colour.
    EXPECT_TRUE(contains(text, "UV 1 0.000000 0.000000"));
    EXPECT_TRUE(contains(text, "COLOR 1.000000 1.000000 1.000000 1.000000"));
}

// Unlike SMD, XModel adds no bone for an empty skeleton: zero bones, a blank line, then zero
// vertices.
TEST_F(TextWriters, XModelWithoutBones) {
    const auto text = save(Model{}, ModelFileType::XModel, "model.xmodel_export");
    EXPECT_NE(text.find("NUMBONES 0\n\nNUMVERTS 0\n"), std::string::npos);
}

// What each format writes for a fault of the shared model, as lines it must hold.
TEST_F(TextWriters, FaultsOfTheSharedModel) {
    using fixtures::ModelFault;
    // Each case's lines must appear consecutively and in this order in the named file.
    struct Case {
        ModelFault fault;
        ModelFileType type;
        const char* file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {ModelFault::BoneParentPastList, ModelFileType::ValveSmd, "model.smd", {"2 \"arm_l\" -1"}},
        {ModelFault::BoneParentPastList, ModelFileType::XModel, "model.xmodel_export", {"BONE 2 -1 \"arm_l\""}},
        {ModelFault::BoneParentPastList, ModelFileType::XnaLara, "model.mesh.ascii", {"arm_l", "-1"}},
        {ModelFault::BoneParentNotEarlier,
         ModelFileType::ValveSmd,
         "model.smd",
         {"1 \"quarn_bone_1\" -1", "2 \"arm_l\" -1"}},
        {ModelFault::BoneParentNotEarlier,
         ModelFileType::XModel,
         "model.xmodel_export",
         {"BONE 1 -1 \"quarn_bone_1\""}},
        {ModelFault::MaterialPastList, ModelFileType::Obj, "model.obj", {"g body", "usemtl default_material"}},
        {ModelFault::MaterialPastList, ModelFileType::ValveSmd, "model.smd", {"triangles", "default_material"}},
        {ModelFault::MaterialPastList, ModelFileType::XModel, "model.xmodel_export", {"TRI 0 3 0 0"}},
        {ModelFault::MaterialPastList, ModelFileType::XModel, "model.xmodel_export", {"NUMMATERIALS 4"}},
        {ModelFault::MaterialPastList,
         ModelFileType::XnaLara,
         "model.mesh.ascii",
         {"body", "2", "2", "default_material"}},
        // Body vertex 1: 0.75 on bone 0 and 0.25 on the missing bone 4, which is left out.
        {ModelFault::WeightBonePastSkeleton,
         ModelFileType::ValveSmd,
         "model.smd",
         {"0 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 1.000000 1 0 0.750000"}},
        {ModelFault::WeightBonePastSkeleton,
         ModelFileType::XModel,
         "model.xmodel_export",
         {"VERT 1", "OFFSET 1.000000, 0.000000, 0.000000", "BONES 1", "BONE 0 0.750000", "VERT 2"}},
        {ModelFault::WeightBonePastSkeleton,
         ModelFileType::XnaLara,
         "model.mesh.ascii",
         {"0 0 0 0", "1.000000 0.000000 0.000000 0.000000"}},
    };
    for (const auto& c : cases) {
        // The trace names the fault and the file on any failure inside this iteration.
        SCOPED_TRACE(std::string(fixtures::fault_name(c.fault)) + " " + c.file);
        const auto text = lines(fixtures::fixture_model(c.fault), c.type, c.file);
        // std::search finds the expected lines only as one unbroken run.
        EXPECT_NE(std::search(text.begin(), text.end(), c.lines.begin(), c.lines.end()), text.end());
    }
    // Every other fault is written like any model.
    for (auto fault : fixtures::ALL_MODEL_FAULTS) {
        // This fault makes the save fail; the next test covers it.
        if (fault == ModelFault::FacePastVertexCount) continue;
        for (auto type : TEXT_TYPES) {
            // Only success is checked here, not the text written.
            EXPECT_TRUE(fixtures::fixture_model(fault).save(folder_ / "model", type).has_value())
                << fixtures::fault_name(fault) << " " << int(type);
        }
    }
}

// The face check runs before any output is created: every format fails with InvalidData and the
// folder stays empty, MTL included.
TEST_F(TextWriters, AFacePastTheVerticesRefusesTheModelBeforeAnyFile) {
    const Model model = fixtures::fixture_model(fixtures::ModelFault::FacePastVertexCount);
    for (auto type : TEXT_TYPES) {
        auto saved = model.save(folder_ / "model", type);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().kind, WriteErrorKind::InvalidData);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(TextWriters, AFailedWriteLeavesNoFile) {
    const Model model = fixtures::two_bone_model();
    for (auto type : TEXT_TYPES) {
        // Each format is saved under two byte counts given to ScopedWriteFault, and each time the
        // save must report Io and leave the folder empty.
        for (std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{100}}) {
            ScopedWriteFault fault(bytes);
            auto saved = model.save(folder_ / "model", type);
            ASSERT_FALSE(saved.has_value());
            EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
            // files().front() is only evaluated when the check fails, which is when a file was
            // left behind.
            EXPECT_TRUE(files().empty()) << int(type) << " " << files().front();
        }
    }
}

}  // namespace
}  // namespace quarn
