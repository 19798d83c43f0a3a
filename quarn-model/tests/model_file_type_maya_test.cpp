// The Maya scene and bind script: golden text of a small skinned model with a textured and an
// untextured material, the fixed template, the shared fixture model and hostile names through the
// structural check, and the cases where parts are left out.
#include "quarn-model/model_file_type_maya.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-model/maya_scene_template.hpp"
#include "quarn-model/model_file_type.hpp"
#include "quarn-model/tests/fixtures/maya_scene_check.hpp"
#include "quarn-model/tests/fixtures/model_fixture.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/tests/fixtures/temp_folder.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<fs::path>;

// Reads the raw bytes into a string with no newline conversion, so golden comparisons are
// byte-exact.
std::string text_of(const fs::path& path) {
    const auto bytes = fixtures::read_file_bytes(path);
    return {bytes.begin(), bytes.end()};
}

// Saves as Maya into the folder, failing the test when the save fails.
void save_maya(const Model& model, const fs::path& path) {
    // ASSERT_TRUE in a void helper returns only from the helper, so callers carry on after a
    // failed save and their own checks fail too.
    auto saved = model.save(path, ModelFileType::Maya);
    ASSERT_TRUE(saved) << saved.error().to_string();
}

// Sets only the name, parent and local transform; every other Bone field keeps its default.
Bone bone(std::string name, std::int32_t parent, Vector3 position, Quaternion rotation) {
    Bone b;
    b.name = std::move(name);
    b.parent = parent;
    b.local_position = position;
    b.local_rotation = rotation;
    return b;
}

// Two bones, a triangle on a textured material with two weight slots over both bones, and a
// triangle with a colour layer on an untextured material with one slot on the second bone.
Model small_skinned_model() {
    Model model;
    model.skeleton.bones.push_back(bone("root", -1, {0, 0, 0}, {}));
    // The rotation (0.70710677, 0, 0, 0.70710677) is 90 degrees about x, which the golden scene
    // writes as ".r" 90 -0 0.
    model.skeleton.bones.push_back(bone("tip", 0, {0, 1, 0}, {0.70710677f, 0, 0, 0.70710677f}));
    // The texture path uses a backslash, and the golden scene writes it as "textures/skin".
    model.materials.push_back({"skin", {{"textures\\skin", MaterialTextureRefUsage::Albedo, "", 1}}, {}});
    // A material with no textures gets no file node in the golden scene.
    model.materials.push_back({"plain", {}, {}});

    Mesh textured;
    textured.material = 0;
    textured.vertices = VertexBuffer(0, 1, 2);
    const std::array<Vector3, 3> corners{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    // Per vertex: all weight on root; half on each bone; all on tip, with the slots swapped. The
    // golden weight matrix rows are <<1,0;0.5,0.5;0,1>>: its columns follow bone order, not slot
    // order.
    const std::array<std::array<VertexWeight, 2>, 3> weights{
        {{{{0, 1.0f}, {1, 0.0f}}}, {{{0, 0.5f}, {1, 0.5f}}}, {{{1, 1.0f}, {0, 0.0f}}}}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = textured.vertices.push();
        textured.vertices.set_position(v, corners[i]);
        textured.vertices.set_normal(v, {0, 0, 1});
        // The UV is the corner's x and y. The golden scene writes V as 1 - v, so (0,0), (1,0) and
        // (0,1) become 0 1, 1 1 and 0 0.
        textured.vertices.set_uv(v, 0, {corners[i].x, corners[i].y});
        textured.vertices.set_weight(v, 0, weights[i][0]);
        textured.vertices.set_weight(v, 1, weights[i][1]);
    }
    textured.faces = {{0, 1, 2}};

    Mesh coloured;
    coloured.material = 1;
    coloured.vertices = VertexBuffer(1, 1, 1);
    // These UVs give 0.25 0.25, 0.5 0.5 and 1 0.75 in the golden scene after the same 1 - v flip.
    const std::array<Vector2, 3> uvs{{{0.25f, 0.75f}, {0.5f, 0.5f}, {1.0f, 0.25f}}};
    // The golden scene writes the colours as 0 to 1 floats in reverse vertex order: blue with
    // alpha 51/255 = 0.2 first, then green, then red.
    const std::array<VertexColour, 3> colours{{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 51}}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = coloured.vertices.push();
        // The same corners lifted to z = 1, so the two triangles do not overlap.
        coloured.vertices.set_position(v, {corners[i].x, corners[i].y, 1});
        coloured.vertices.set_normal(v, {0, 1, 0});
        coloured.vertices.set_uv(v, 0, uvs[i]);
        coloured.vertices.set_colour(v, 0, colours[i]);
        // The one slot names only tip, so the golden bind script selects only tip, uses -mi 1 and
        // writes no weight matrix.
        coloured.vertices.set_weight(v, 0, {1, 1.0f});
    }
    coloured.faces = {{0, 1, 2}};
    model.meshes = {textured, coloured};
    return model;
}

// "rock" hashes to 868c39a7b4759511 (xxhsum -H3).
constexpr const char* GOLDEN_SCENE_BODY = R"(createNode transform -n "rock";
	setAttr ".ove" yes;
createNode transform -n "QuarnMesh_b4759511_0" -p "rock";
	setAttr ".rp" -type "double3" 0.000000 0.000000 0.000000;
	setAttr ".sp" -type "double3" 0.000000 0.000000 0.000000;
createNode mesh -n "MeshShape_0" -p "QuarnMesh_b4759511_0";
	setAttr -k off ".v";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr -s 1 ".uvst";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 3 ".uvst[0].uvsp[0:2]" -type "float2" 0 1 1 1 0 0;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".covm[0]"  0 1 1;
	setAttr ".cdvm[0]"  0 1 1;
	setAttr -s 3 ".vt";
	setAttr ".vt[0:2]" 0 0 0 1 0 0 0 1 0;
	setAttr -s 3 ".ed";
	setAttr ".ed[0:2]" 2 1 0 1 0 0 0 2 0;
	setAttr -s 3 ".n";
	setAttr ".n[0:2]" -type "float3" 0 0 1 0 0 1 0 0 1;
	setAttr -s 1 ".fc[0]" -type "polyFaces" f 3 0 1 2 mu 0 3 2 1 0;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0;
	setAttr ".cvd" -type "dataPolyComponent" Index_Data Vertex 0;
	setAttr ".hfd" -type "dataPolyComponent" Index_Data Face 0;
createNode transform -n "QuarnMesh_b4759511_1" -p "rock";
	setAttr ".rp" -type "double3" 0.000000 0.000000 0.000000;
	setAttr ".sp" -type "double3" 0.000000 0.000000 0.000000;
createNode mesh -n "MeshShape_1" -p "QuarnMesh_b4759511_1";
	setAttr -k off ".v";
	setAttr ".vir" yes;
	setAttr ".vif" yes;
	setAttr -s 1 ".uvst";
	setAttr ".uvst[0].uvsn" -type "string" "map1";
	setAttr -s 3 ".uvst[0].uvsp[0:2]" -type "float2" 0.25 0.25 0.5 0.5 1 0.75;
	setAttr ".cuvs" -type "string" "map1";
	setAttr ".dcc" -type "string" "Ambient+Diffuse";
	setAttr ".ccls" -type "string" "colorSet1";
	setAttr ".clst[0].clsn" -type "string" "colorSet1";
	setAttr -s 3 ".clst[0].clsp";
	setAttr ".clst[0].clsp[0:2]" 0 0 1 0.2 0 1 0 1 1 0 0 1;
	setAttr ".covm[0]"  0 1 1;
	setAttr ".cdvm[0]"  0 1 1;
	setAttr -s 3 ".vt";
	setAttr ".vt[0:2]" 0 0 1 1 0 1 0 1 1;
	setAttr -s 3 ".ed";
	setAttr ".ed[0:2]" 2 1 0 1 0 0 0 2 0;
	setAttr -s 3 ".n";
	setAttr ".n[0:2]" -type "float3" 0 1 0 0 1 0 0 1 0;
	setAttr -s 1 ".fc[0]" -type "polyFaces" f 3 0 1 2 mu 0 3 2 1 0 mc 0 3 0 1 2;
	setAttr ".cd" -type "dataPolyComponent" Index_Data Edge 0;
	setAttr ".cvd" -type "dataPolyComponent" Index_Data Vertex 0;
	setAttr ".hfd" -type "dataPolyComponent" Index_Data Face 0;
createNode shadingEngine -n "skinSG";
	setAttr ".ihi" 0;
	setAttr ".ro" yes;
createNode materialInfo -n "skinMI";
createNode lambert -n "skin";
createNode place2dTexture -n "skinP2DT";
createNode file -n "skinFILE";
	setAttr ".ftn" -type "string" "textures/skin";
createNode shadingEngine -n "plainSG";
	setAttr ".ihi" 0;
	setAttr ".ro" yes;
createNode materialInfo -n "plainMI";
createNode lambert -n "plain";
createNode place2dTexture -n "plainP2DT";
connectAttr ":defaultLightSet.msg" "lightLinker1.lnk[2].llnk";
connectAttr "skinSG.msg" "lightLinker1.lnk[2].olnk";
connectAttr ":defaultLightSet.msg" "lightLinker1.slnk[2].sllk";
connectAttr "skinSG.msg" "lightLinker1.slnk[2].solk";
connectAttr "skin.oc" "skinSG.ss";
connectAttr "skinSG.msg" "skinMI.sg";
connectAttr "skin.msg" "skinMI.m";
connectAttr "skinFILE.msg" "skinMI.t" -na;
connectAttr "skinFILE.oc" "skin.c";
connectAttr "skinP2DT.c" "skinFILE.c";
connectAttr "skinP2DT.tf" "skinFILE.tf";
connectAttr "skinP2DT.rf" "skinFILE.rf";
connectAttr "skinP2DT.mu" "skinFILE.mu";
connectAttr "skinP2DT.mv" "skinFILE.mv";
connectAttr "skinP2DT.s" "skinFILE.s";
connectAttr "skinP2DT.wu" "skinFILE.wu";
connectAttr "skinP2DT.wv" "skinFILE.wv";
connectAttr "skinP2DT.re" "skinFILE.re";
connectAttr "skinP2DT.of" "skinFILE.of";
connectAttr "skinP2DT.r" "skinFILE.ro";
connectAttr "skinP2DT.n" "skinFILE.n";
connectAttr "skinP2DT.vt1" "skinFILE.vt1";
connectAttr "skinP2DT.vt2" "skinFILE.vt2";
connectAttr "skinP2DT.vt3" "skinFILE.vt3";
connectAttr "skinP2DT.vc1" "skinFILE.vc1";
connectAttr "skinP2DT.o" "skinFILE.uv";
connectAttr "skinP2DT.ofs" "skinFILE.fs";
connectAttr "skinSG.pa" ":renderPartition.st" -na;
connectAttr "skin.msg" ":defaultShaderList1.s" -na;
connectAttr "skinP2DT.msg" ":defaultRenderUtilityList1.u" -na;
connectAttr "skinFILE.msg" ":defaultTextureList1.tx" -na;
connectAttr ":defaultLightSet.msg" "lightLinker1.lnk[3].llnk";
connectAttr "plainSG.msg" "lightLinker1.lnk[3].olnk";
connectAttr ":defaultLightSet.msg" "lightLinker1.slnk[3].sllk";
connectAttr "plainSG.msg" "lightLinker1.slnk[3].solk";
connectAttr "plain.oc" "plainSG.ss";
connectAttr "plainSG.msg" "plainMI.sg";
connectAttr "plain.msg" "plainMI.m";
connectAttr "plainSG.pa" ":renderPartition.st" -na;
connectAttr "plain.msg" ":defaultShaderList1.s" -na;
connectAttr "plainP2DT.msg" ":defaultRenderUtilityList1.u" -na;
connectAttr "MeshShape_0.iog" "skinSG.dsm" -na;
connectAttr "MeshShape_1.iog" "plainSG.dsm" -na;
createNode transform -n "Joints";
	setAttr ".ove" yes;
createNode joint -n "root" -p "Joints";
	addAttr -ci true -sn "liw" -ln "lockInfluenceWeights" -bt "lock" -min 0 -max 1 -at "bool";
	setAttr ".uoc" yes;
	setAttr ".ove" yes;
	setAttr ".t" -type "double3" 0 0 0;
	setAttr ".mnrl" -type "double3" -360 -360 -360;
	setAttr ".mxrl" -type "double3" 360 360 360;
	setAttr ".radi"   1.0;
	setAttr ".r" -type "double3" 0 -0 0;
	setAttr ".scale" -type "double3" 1 1 1;
createNode joint -n "tip" -p "root";
	addAttr -ci true -sn "liw" -ln "lockInfluenceWeights" -bt "lock" -min 0 -max 1 -at "bool";
	setAttr ".uoc" yes;
	setAttr ".ove" yes;
	setAttr ".t" -type "double3" 0 1 0;
	setAttr ".mnrl" -type "double3" -360 -360 -360;
	setAttr ".mxrl" -type "double3" 360 360 360;
	setAttr ".radi"   1.0;
	setAttr ".r" -type "double3" 90 -0 0;
	setAttr ".scale" -type "double3" 1 1 1;
)";

// The script has one bind procedure per mesh. Each selects the mesh and then only the bones its
// slots name, and sets -mi to the slot count. A weight matrix is written only when more than one
// bone is selected.
constexpr const char* GOLDEN_SCRIPT = R"(/*
* Autodesk Maya Bind Script
* Exported by QuarnLib
*/

global proc QuarnMesh_b4759511_0_BindFunc()
{
	select -r QuarnMesh_b4759511_0;
	select -add root;
	select -add tip;
	newSkinCluster "-toSelectedBones -mi 2 -omi true -dr 5.0 -rui false";
	string $clu = findRelatedSkinCluster("QuarnMesh_b4759511_0");
	matrix $WM[3][2] = <<1,0;0.5,0.5;0,1>>;
	for ($i = 0; $i < 3; $i++) { setAttr($clu + ".weightList[" + $i + "].weights[0:1]") $WM[$i][0] $WM[$i][1]; }
}

global proc QuarnMesh_b4759511_1_BindFunc()
{
	select -r QuarnMesh_b4759511_1;
	select -add tip;
	newSkinCluster "-toSelectedBones -mi 1 -omi true -dr 5.0 -rui false";
	string $clu = findRelatedSkinCluster("QuarnMesh_b4759511_1");
}

global proc RunAdvancedScript()
{
	catch(QuarnMesh_b4759511_0_BindFunc());
	catch(QuarnMesh_b4759511_1_BindFunc());
}

global proc NamespacePurge()
{
	string $allNodes[] = `ls`;
	for($node in $allNodes) {
		string $buffer[];
		tokenize $node ":" $buffer;
		string $newName = $buffer[size($buffer)-1];
		catchQuiet(`rename $node $newName`);
	}
}

print("Currently binding the current model, please wait...\n");
NamespacePurge();
RunAdvancedScript();
print("The model has been binded.\n");
)";

// The template is checked by exact length and line count, so any edit to MAYA_SCENE_TEMPLATE must
// update these numbers. The golden scene below also embeds it.
TEST(MayaScene, TemplateIsItsFixedLengthAndLineCount) {
    EXPECT_EQ(MAYA_SCENE_TEMPLATE.size(), 3916u);
    EXPECT_EQ(std::count(MAYA_SCENE_TEMPLATE.begin(), MAYA_SCENE_TEMPLATE.end(), '\n'), 104);
    EXPECT_TRUE(MAYA_SCENE_TEMPLATE.starts_with("requires maya \"8.5\";\n"));
    EXPECT_TRUE(MAYA_SCENE_TEMPLATE.ends_with("connectAttr \"lightLinker1.msg\" \":lightList1.ln\" -na;\n"));
}

TEST(MayaScene, GoldenSceneAndBindScriptOfASmallSkinnedModel) {
    fixtures::TempFolder folder;
    // The ".fbx" extension is replaced: the scene becomes "rock.ma", the script "rock_BIND.mel",
    // and the top transform is named after the stem "rock".
    save_maya(small_skinned_model(), folder / "rock.fbx");
    EXPECT_EQ(folder.entries(), (Names{"rock.ma", "rock_BIND.mel"}));
    const auto scene = text_of(folder / "rock.ma");
    const std::string head =
        "//Maya ASCII 8.5 scene\n\n// Exported by QuarnLib\n// Please credit Kavrin for use of this asset!\n\n";
    // The scene is exactly the fixed header, then the template, then the model body.
    EXPECT_EQ(scene, head + std::string(MAYA_SCENE_TEMPLATE) + GOLDEN_SCENE_BODY);
    EXPECT_EQ(text_of(folder / "rock_BIND.mel"), GOLDEN_SCRIPT);
    // The structural checkers must also accept the golden output, so they agree with the
    // exact-text comparison.
    EXPECT_EQ(fixtures::maya_scene_faults(scene), std::vector<std::string>{});
    EXPECT_EQ(fixtures::mel_script_faults(GOLDEN_SCRIPT, scene), std::vector<std::string>{});
}

// Every fault except FacePastVertexCount is saved; that one fails the save, as checked at the end
// of this file.
TEST(MayaScene, SharedFixtureModelAndEachOfItsFaultsGiveConsistentFiles) {
    std::vector<Model> models{fixtures::fixture_model(), fixtures::fixture_model_without_bones()};
    for (auto fault : fixtures::ALL_MODEL_FAULTS) {
        if (fault != fixtures::ModelFault::FacePastVertexCount) models.push_back(fixtures::fixture_model(fault));
    }
    for (const auto& model : models) {
        fixtures::TempFolder folder;
        save_maya(model, folder / "fixture");
        const auto scene = text_of(folder / "fixture.ma");
        EXPECT_EQ(fixtures::maya_scene_faults(scene), std::vector<std::string>{});
        // Without bones, no bind script is written and there is no "Joints" node.
        if (model.skeleton.bones.empty()) {
            EXPECT_EQ(folder.entries(), Names{"fixture.ma"});
            EXPECT_EQ(scene.find("\"Joints\""), std::string::npos);
        } else {
            EXPECT_EQ(fixtures::mel_script_faults(text_of(folder / "fixture_BIND.mel"), scene),
                      std::vector<std::string>{});
        }
    }
}

// Characters that are not allowed become '_'. A leading digit and the word "if" get a '_' prefix,
// and surrounding spaces are dropped. An empty name stays empty, and each two-byte sequence in the
// accented case becomes a single '_'.
TEST(MayaScene, HostileNamesBecomeMayaNames) {
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {";", "_"},        {"`", "_"},
        {"$", "_"},        {"(", "_"},
        {")", "_"},        {"{", "_"},
        {"}", "_"},        {"a;b", "a_b"},
        {"1abc", "_1abc"}, {"", ""},
        {"a.b", "a_b"},    {" spaced name ", "spaced_name"},
        {"x-y", "x_y"},    {"\xC3\xA9t\xC3\xA9", "_t_"},
        {"if", "_if"},     {"bone_01", "bone_01"},
    };
    for (const auto& c : cases) EXPECT_EQ(maya_name(c.given), c.written) << c.given;
}

TEST(MayaScene, HostileNamesKeepTheSceneAndScriptTheSameCommands) {
    auto model = small_skinned_model();
    // Quotes, backquotes, dollars and braces would end or open MEL strings and commands if they
    // were written as given.
    model.skeleton.bones[0].name = "root\"; system(\"rm -rf ~\"); //";
    model.skeleton.bones[1].name = "9`tip`$(x){y}";
    // An empty material name is written as "material_0" in the scene, although maya_name("") alone
    // returns "".
    model.materials[0].name = "";
    model.materials[1].name = "plain;";
    fixtures::TempFolder folder;
    save_maya(model, folder / "a.b.fbx");
    // The file names keep the stem "a.b" as given, while the transform inside is written as "a_b".
    EXPECT_EQ(folder.entries(), (Names{"a.b.ma", "a.b_BIND.mel"}));
    const auto scene = text_of(folder / "a.b.ma");
    const auto script = text_of(folder / "a.b_BIND.mel");
    EXPECT_EQ(fixtures::maya_scene_faults(scene), std::vector<std::string>{});
    EXPECT_EQ(fixtures::mel_script_faults(script, scene), std::vector<std::string>{});
    for (const char* expected :
         {"createNode transform -n \"a_b\";", "createNode lambert -n \"material_0\";",
          "createNode lambert -n \"plain_\";", "createNode joint -n \"root___system__rm__rf________\" -p \"Joints\";",
          "createNode joint -n \"_9_tip___x__y_\" -p \"root___system__rm__rf________\";",
          "connectAttr \"MeshShape_0.iog\" \"material_0SG.dsm\" -na;"}) {
        EXPECT_NE(scene.find(expected), std::string::npos) << expected;
    }
    // The same model with plain names gives a script of the same lines, names aside.
    fixtures::TempFolder plain_folder;
    save_maya(small_skinned_model(), plain_folder / "a.b.fbx");
    const auto plain_script = text_of(plain_folder / "a.b_BIND.mel");
    // Equal line counts with the plain-named model show the names added no lines or statements to
    // the script.
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'),
              std::count(plain_script.begin(), plain_script.end(), '\n'));
}

TEST(MayaScene, PartsLeftOutWhenThereIsNothingToWrite) {
    auto model = small_skinned_model();
    model.meshes[0].faces.clear();                     // only the node lines
    model.meshes[1].vertices = VertexBuffer(0, 0, 1);  // no UV layer: no "mu", no material
    // Three vertices carrying only a weight, with no position data set.
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto v = model.meshes[1].vertices.push();
        model.meshes[1].vertices.set_weight(v, 0, {1, 1.0f});
    }
    fixtures::TempFolder folder;
    save_maya(model, folder / "rock");
    const auto scene = text_of(folder / "rock.ma");
    const auto mesh0 = scene.find("createNode mesh -n \"MeshShape_0\"");
    const auto mesh1 = scene.find("createNode transform -n \"QuarnMesh_b4759511_1\"");
    ASSERT_NE(mesh0, std::string::npos);
    // Mesh 0 has no faces, so after the UV-set count it writes nothing before the next transform.
    EXPECT_EQ(scene.substr(mesh0, mesh1 - mesh0),
              "createNode mesh -n \"MeshShape_0\" -p \"QuarnMesh_b4759511_0\";\n\tsetAttr -k off \".v\";\n"
              "\tsetAttr \".vir\" yes;\n\tsetAttr \".vif\" yes;\n\tsetAttr -s 1 \".uvst\";\n");
    // Mesh 1 has no UV layer, so the set count is 0, but the current UV set name is still written.
    EXPECT_NE(scene.find("\tsetAttr -s 0 \".uvst\";\n\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n"),
              std::string::npos);
    // The face is written without a "mu" list when there is no UV layer.
    EXPECT_NE(scene.find("\".fc[0]\" -type \"polyFaces\" f 3 0 1 2;\n"), std::string::npos);
    EXPECT_EQ(scene.find("MeshShape_1.iog"), std::string::npos);
    // Mesh 0 keeps its material connection even with no faces.
    EXPECT_NE(scene.find("MeshShape_0.iog"), std::string::npos);
    // A mesh whose slots all name one bone: one influence and no weight matrix.
    const auto script = text_of(folder / "rock_BIND.mel");
    // Every slot of mesh 1 names tip, so only tip is selected.
    EXPECT_NE(script.find("\tselect -r QuarnMesh_b4759511_1;\n\tselect -add tip;\n\tnewSkinCluster"),
              std::string::npos);
    // Only one weight matrix is written, and it sits before mesh 1's procedure, so it belongs to
    // mesh 0, which has no faces.
    EXPECT_EQ(script.find("matrix"), script.rfind("matrix"));
    EXPECT_LT(script.find("matrix"), script.find("QuarnMesh_b4759511_1_BindFunc"));
}

TEST(MayaScene, FailuresLeaveNeitherFile) {
    fixtures::TempFolder folder;
    {
        // The guard is closed by this block before the folder is checked, so later file operations
        // work normally.
        ScopedWriteFault fault(5000);
        auto saved = small_skinned_model().save(folder / "rock", ModelFileType::Maya);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error().kind, WriteErrorKind::Io);
    }
    // Neither the scene nor the script is left behind after the failed write.
    EXPECT_TRUE(folder.entries().empty());
    auto saved =
        fixtures::fixture_model(fixtures::ModelFault::FacePastVertexCount).save(folder / "m", ModelFileType::Maya);
    ASSERT_FALSE(saved);
    // Invalid faces are reported as InvalidData, and again no file is left.
    EXPECT_EQ(saved.error().kind, WriteErrorKind::InvalidData);
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
}  // namespace quarn
