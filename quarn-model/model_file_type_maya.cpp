/*
 * Writes a model as a Maya ASCII scene and, when it has bones, a MEL script that skins its meshes.
 * save_maya_model first builds one SceneNames with scene_names. write_scene and write_bind_script
 * both read it, so every node the script selects or names is one the scene created under that
 * exact name. write_scene writes the fixed template, the root transform, each mesh's nodes, all
 * material nodes, then their connections, then the mesh-to-shading-group links and the joints.
 * Both files are built in full before anything is committed.
 */
#include "quarn-model/model_file_type_maya.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "quarn-model/euler_angles.hpp"
#include "quarn-model/export_names.hpp"
#include "quarn-model/maya_scene_template.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/text_file.hpp"
#include "quarn-model/text_numbers.hpp"
#include "quarn-model/writer_rules.hpp"
#include "quarn-utils/output_file.hpp"
#include "quarn-utils/paths.hpp"

namespace quarn {
namespace {

// The float nearest to 180 / pi, as the angles are converted in single precision.
constexpr float DEGREES_PER_RADIAN = 57.29578f;

using F = ShortestFloat;

// Names used throughout one scene and its script.
struct SceneNames {
    std::string model;                   // the root transform
    std::string mesh_prefix;             // "QuarnMesh_" and the model hash, before "_" and the index
    std::vector<std::string> materials;  // by material index
    std::vector<std::string> joints;     // by bone index
};

// A material's nodes: the shader under its own name and the nodes named with these after it.
constexpr std::string_view MATERIAL_NODE_FORMS[] = {"", "SG", "MI", "P2DT", "FILE"};

// The names the template's createNode lines give.
std::vector<std::string_view> template_node_names() {
    // Each node name in the template follows this marker and ends at the next quote, so a line
    // containing -n "abc" yields abc; the search resumes from the start of that name.
    constexpr std::string_view marker = " -n \"";
    std::vector<std::string_view> nodes;
    for (auto at = MAYA_SCENE_TEMPLATE.find(marker); at != std::string_view::npos;
         at = MAYA_SCENE_TEMPLATE.find(marker, at)) {
        at += marker.size();
        const auto end = MAYA_SCENE_TEMPLATE.find('"', at);
        nodes.push_back(MAYA_SCENE_TEMPLATE.substr(at, end - at));
    }
    return nodes;
}

// Maya finds nodes by name, so no two nodes of the scene share one: the names the writer fixes
// (the template's, the meshes', "Joints") are claimed first, then the root, the joints and the
// materials (equal ones too). Joints come before materials, as animations find joints by name.
SceneNames scene_names(const Model& model, const ModelNames& model_names, const std::string& model_name) {
    SceneNames names;
    // Only the low 32 bits of the 64-bit hash are kept; "{:02x}" pads to at least two hex digits,
    // so the prefix carries up to eight.
    const auto hash = std::uint32_t(XXH3_64bits(model_name.data(), model_name.size()));
    names.mesh_prefix = fmt::format("QuarnMesh_{:02x}", hash);
    NameTable table;
    // Template names are claimed before any generated name, so no root, joint or material name can
    // take one of them.
    for (auto node : template_node_names()) table.claim(node);
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        table.claim(fmt::format("{}_{}", names.mesh_prefix, i));
        table.claim(fmt::format("MeshShape_{}", i));
    }
    // "Joints" is reserved only when write_joints will create that transform.
    if (!model.skeleton.bones.empty()) table.claim("Joints");

    std::string root = maya_name(model_name);
    // When maya_name leaves nothing, the root falls back to the same default name save_maya_model
    // uses for an empty stem.
    if (root.empty()) root = "quarn_model";
    const bool root_unchanged = root == model_name;
    // The list order (root, then joints, then materials) is the claim order; the indices 0, 1 and
    // 2 are read back below.
    NameList lists[] = {{}, ruled_names(model_names.bones, maya_name), ruled_names(model_names.materials, maya_name)};
    lists[0].add(std::move(root), root_unchanged);
    // With these forms, each material name also claims itself followed by "SG", "MI", "P2DT" and
    // "FILE", the node names write_material_nodes builds from it.
    lists[2].forms = MATERIAL_NODE_FORMS;
    claim_lists(table, lists);
    names.model = std::move(lists[0].names[0]);
    names.joints = std::move(lists[1].names);
    names.materials = std::move(lists[2].names);
    return names;
}

// The path of the material's first albedo texture, else its first diffuse one, with "/" only.
std::optional<std::string> texture_path(const Material& material) {
    // Usages are looped outside the texture list, so Albedo wins wherever it sits: textures
    // [Diffuse d.png, Albedo a.png] give a.png.
    for (auto usage : {MaterialTextureRefUsage::Albedo, MaterialTextureRefUsage::Diffuse}) {
        for (const auto& reference : material.textures) {
            if (reference.usage != usage) continue;
            auto path = reference.file_name;
            std::replace(path.begin(), path.end(), '\\', '/');
            return path;
        }
    }
    return std::nullopt;
}

// Writes the mesh's transform under the root and its shape under that transform. Colours, normals
// and edges are stored per corner, with each triangle's corners taken c, b, a.
void write_mesh(OutputFile& out, const Mesh& mesh, std::size_t i, const SceneNames& names) {
    const auto& vertices = mesh.vertices;
    const auto uv_layers = vertices.uv_layers();
    out.print("createNode transform -n \"{}_{}\" -p \"{}\";\n", names.mesh_prefix, i, names.model);
    out.write(
        "\tsetAttr \".rp\" -type \"double3\" 0.000000 0.000000 0.000000;\n"
        "\tsetAttr \".sp\" -type \"double3\" 0.000000 0.000000 0.000000;\n");
    out.print("createNode mesh -n \"MeshShape_{}\" -p \"{}_{}\";\n", i, names.mesh_prefix, i);
    out.write("\tsetAttr -k off \".v\";\n\tsetAttr \".vir\" yes;\n\tsetAttr \".vif\" yes;\n");
    out.print("\tsetAttr -s {} \".uvst\";\n", uv_layers);
    // An empty mesh still gets both nodes and its UV set count, so later connections to
    // MeshShape_i find a node.
    if (vertices.data().empty() || mesh.faces.empty()) return;

    const std::uint64_t vertex_count = vertices.len();
    const std::uint64_t face_count = mesh.faces.size();
    // Each triangle has three corners, for example 2 faces give 6 corners, numbered 0 to 5.
    const std::uint64_t corner_count = 3 * face_count;
    const auto vertex_range = index_range_text(vertex_count);
    const auto corner_range = index_range_text(corner_count);
    for (std::uint64_t k = 0; k < uv_layers; ++k) {
        out.print("\tsetAttr \".uvst[{}].uvsn\" -type \"string\" \"map{}\";\n", k, k + 1);
        out.print("\tsetAttr -s {} \".uvst[{}].uvsp[{}]\" -type \"float2\"", vertex_count, k, vertex_range);
        for (std::uint64_t v = 0; v < vertex_count; ++v) {
            const auto uv = vertices.uv(v, k);
            // V is flipped: uv (0.25, 0.1) is written as 0.25 0.9.
            out.print(" {} {}", F{uv.x}, F{1.0f - uv.y});
        }
        out.write(";\n");
    }
    out.write(
        "\tsetAttr \".cuvs\" -type \"string\" \"map1\";\n\tsetAttr \".dcc\" -type \"string\" \"Ambient+Diffuse\";\n");
    for (std::uint64_t k = 0; k < vertices.colour_layers(); ++k) {
        out.print("\tsetAttr \".ccls\" -type \"string\" \"colorSet{}\";\n", k + 1);
        out.print("\tsetAttr \".clst[{}].clsn\" -type \"string\" \"colorSet{}\";\n", k, k + 1);
        out.print("\tsetAttr -s {} \".clst[{}].clsp\";\n", corner_count, k);
        out.print("\tsetAttr \".clst[{}].clsp[{}]\"", k, corner_range);
        for (const auto& face : mesh.faces) {
            // Same reversed corner order as the edges and normals, so colour entry 3j+k belongs to
            // corner k of face j as the "mc" lists index it.
            for (auto corner : {face[2], face[1], face[0]}) {
                const auto c = vertices.colour(corner, k);
                out.print(" {} {} {} {}", F{c[0] / 255.0f}, F{c[1] / 255.0f}, F{c[2] / 255.0f}, F{c[3] / 255.0f});
            }
        }
        out.write(";\n");
    }
    out.write("\tsetAttr \".covm[0]\"  0 1 1;\n\tsetAttr \".cdvm[0]\"  0 1 1;\n");
    out.print("\tsetAttr -s {} \".vt\";\n\tsetAttr \".vt[{}]\"", vertex_count, vertex_range);
    for (std::uint64_t v = 0; v < vertex_count; ++v) {
        const auto p = vertices.position(v);
        out.print(" {} {} {}", F{p.x}, F{p.y}, F{p.z});
    }
    out.write(";\n");
    out.print("\tsetAttr -s {} \".ed\";\n\tsetAttr \".ed[{}]\"", corner_count, corner_range);
    // Edges are not shared: face j owns edges 3j to 3j+2 (c to b, b to a, a to c, each with a
    // trailing 0). For example, face (4, 5, 6) writes "6 5 0 5 4 0 4 6 0".
    for (const auto& [a, b, c] : mesh.faces) out.print(" {} {} 0 {} {} 0 {} {} 0", c, b, b, a, a, c);
    out.write(";\n");
    out.print("\tsetAttr -s {} \".n\";\n\tsetAttr \".n[{}]\" -type \"float3\"", corner_count, corner_range);
    for (const auto& face : mesh.faces) {
        for (auto corner : {face[2], face[1], face[0]}) {
            const auto n = vertices.normal(corner);
            out.print(" {} {} {}", F{n.x}, F{n.y}, F{n.z});
        }
    }
    out.write(";\n");
    out.print("\tsetAttr -s {} \".fc[{}]\" -type \"polyFaces\"", face_count, index_range_text(face_count));
    for (std::uint64_t j = 0; j < face_count; ++j) {
        const auto& [a, b, c] = mesh.faces[j];
        // "f 3" lists the face's own three edges. "mu" indexes UVs by vertex, since uvsp has one
        // entry per vertex, while "mc" indexes the per-corner colour entries.
        out.print(" f 3 {} {} {}", 3 * j, 3 * j + 1, 3 * j + 2);
        for (std::uint64_t k = 0; k < uv_layers; ++k) out.print(" mu {} 3 {} {} {}", k, c, b, a);
        for (std::uint64_t k = 0; k < vertices.colour_layers(); ++k) {
            out.print(" mc {} 3 {} {} {}", k, 3 * j, 3 * j + 1, 3 * j + 2);
        }
    }
    out.write(";\n");
    out.write(
        "\tsetAttr \".cd\" -type \"dataPolyComponent\" Index_Data Edge 0;\n"
        "\tsetAttr \".cvd\" -type \"dataPolyComponent\" Index_Data Vertex 0;\n"
        "\tsetAttr \".hfd\" -type \"dataPolyComponent\" Index_Data Face 0;\n");
}

// Node names are the material name plus the suffixes reserved in scene_names. The file node exists
// only when texture_path finds an albedo or diffuse texture.
void write_material_nodes(OutputFile& out, const Material& material, const std::string& n) {
    out.print(
        "createNode shadingEngine -n \"{0}SG\";\n\tsetAttr \".ihi\" 0;\n\tsetAttr \".ro\" yes;\n"
        "createNode materialInfo -n \"{0}MI\";\ncreateNode lambert -n \"{0}\";\n"
        "createNode place2dTexture -n \"{0}P2DT\";\n",
        n);
    if (auto path = texture_path(material)) {
        out.print("createNode file -n \"{}FILE\";\n\tsetAttr \".ftn\" -type \"string\" \"{}\";\n", n, *path);
    }
}

// The 2-D placement attributes that feed the file texture, placement side first.
constexpr std::pair<std::string_view, std::string_view> PLACEMENT_LINKS[] = {
    {"c", "c"},     {"tf", "tf"},   {"rf", "rf"},   {"mu", "mu"},   {"mv", "mv"}, {"s", "s"},
    {"wu", "wu"},   {"wv", "wv"},   {"re", "re"},   {"of", "of"},   {"r", "ro"},  {"n", "n"},
    {"vt1", "vt1"}, {"vt2", "vt2"}, {"vt3", "vt3"}, {"vc1", "vc1"}, {"o", "uv"},  {"ofs", "fs"},
};

// `link` is the lightLinker slot; write_scene passes m + 2, so material 0 takes slot 2.
void write_material_links(OutputFile& out, const Material& material, const std::string& n, std::size_t link) {
    out.print(
        "connectAttr \":defaultLightSet.msg\" \"lightLinker1.lnk[{1}].llnk\";\n"
        "connectAttr \"{0}SG.msg\" \"lightLinker1.lnk[{1}].olnk\";\n"
        "connectAttr \":defaultLightSet.msg\" \"lightLinker1.slnk[{1}].sllk\";\n"
        "connectAttr \"{0}SG.msg\" \"lightLinker1.slnk[{1}].solk\";\n"
        "connectAttr \"{0}.oc\" \"{0}SG.ss\";\n"
        "connectAttr \"{0}SG.msg\" \"{0}MI.sg\";\n"
        "connectAttr \"{0}.msg\" \"{0}MI.m\";\n",
        n, link);
    // texture_path is evaluated again with the same material, so these connections exist exactly
    // when write_material_nodes created the file node.
    const bool textured = texture_path(material).has_value();
    if (textured) {
        out.print("connectAttr \"{0}FILE.msg\" \"{0}MI.t\" -na;\nconnectAttr \"{0}FILE.oc\" \"{0}.c\";\n", n);
        for (const auto& [from, to] : PLACEMENT_LINKS) {
            out.print("connectAttr \"{0}P2DT.{1}\" \"{0}FILE.{2}\";\n", n, from, to);
        }
    }
    out.print(
        "connectAttr \"{0}SG.pa\" \":renderPartition.st\" -na;\n"
        "connectAttr \"{0}.msg\" \":defaultShaderList1.s\" -na;\n"
        "connectAttr \"{0}P2DT.msg\" \":defaultRenderUtilityList1.u\" -na;\n",
        n);
    if (textured) out.print("connectAttr \"{}FILE.msg\" \":defaultTextureList1.tx\" -na;\n", n);
}

void write_joints(OutputFile& out, const Skeleton& skeleton, const SceneNames& names) {
    out.write("createNode transform -n \"Joints\";\n\tsetAttr \".ove\" yes;\n");
    for (std::size_t b = 0; b < skeleton.bones.size(); ++b) {
        const auto& bone = skeleton.bones[b];
        // A negative parent from written_parent puts the joint directly under "Joints".
        const auto parent = written_parent(skeleton.bones, b);
        out.print("createNode joint -n \"{}\" -p \"{}\";\n", names.joints[b],
                  parent < 0 ? std::string_view("Joints") : std::string_view(names.joints[std::size_t(parent)]));
        const auto& t = bone.local_position;
        // The Euler angles are in radians and are scaled to degrees below, for example 1.5708
        // becomes about 90.
        const auto r = euler_angles(bone.local_rotation);
        const auto& s = bone.local_scale;
        out.print(
            "\taddAttr -ci true -sn \"liw\" -ln \"lockInfluenceWeights\" -bt \"lock\" -min 0 -max 1 -at \"bool\";\n"
            "\tsetAttr \".uoc\" yes;\n\tsetAttr \".ove\" yes;\n"
            "\tsetAttr \".t\" -type \"double3\" {} {} {};\n"
            "\tsetAttr \".mnrl\" -type \"double3\" -360 -360 -360;\n"
            "\tsetAttr \".mxrl\" -type \"double3\" 360 360 360;\n"
            "\tsetAttr \".radi\"   1.0;\n"
            "\tsetAttr \".r\" -type \"double3\" {} {} {};\n"
            "\tsetAttr \".scale\" -type \"double3\" {} {} {};\n",
            F{t.x}, F{t.y}, F{t.z}, F{r.x * DEGREES_PER_RADIAN}, F{r.y * DEGREES_PER_RADIAN},
            F{r.z * DEGREES_PER_RADIAN}, F{s.x}, F{s.y}, F{s.z});
    }
}

void write_scene(OutputFile& out, const Model& model, const SceneNames& names) {
    // Order matters here: every material node is created before any connectAttr names it, and mesh
    // shapes exist before they are linked to shading groups.
    out.print("//Maya ASCII 8.5 scene\n\n// {}\n// {}\n\n", CREDIT_LINES[0], CREDIT_LINES[1]);
    out.write(MAYA_SCENE_TEMPLATE);
    out.print("createNode transform -n \"{}\";\n\tsetAttr \".ove\" yes;\n", names.model);
    for (std::size_t i = 0; i < model.meshes.size(); ++i) write_mesh(out, model.meshes[i], i, names);
    for (std::size_t m = 0; m < model.materials.size(); ++m) {
        write_material_nodes(out, model.materials[m], names.materials[m]);
    }
    for (std::size_t m = 0; m < model.materials.size(); ++m) {
        write_material_links(out, model.materials[m], names.materials[m], m + 2);
    }
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const auto& mesh = model.meshes[i];
        // Only meshes with at least one UV layer and a material inside the list are attached to a
        // shading group. Once material() is non-null, *mesh.material indexes names.materials
        // safely.
        if (mesh.vertices.uv_layers() == 0 || model.material(mesh.material) == nullptr) continue;
        out.print("connectAttr \"MeshShape_{}.iog\" \"{}SG.dsm\" -na;\n", i, names.materials[*mesh.material]);
    }
    if (!model.skeleton.bones.empty()) write_joints(out, model.skeleton, names);
}

// The distinct bones the mesh's weight slots name, in order of first appearance; slots of bones
// outside the skeleton are left out.
std::vector<std::uint16_t> influences(const VertexBuffer& vertices, std::size_t bone_count) {
    std::vector<std::uint16_t> bones;
    // `listed` keeps each bone once. The bound check comes first, so it is never indexed past
    // bone_count. For example, slots naming bones 3, 1, 1, 7 with 5 bones give [3, 1].
    std::vector<bool> listed(bone_count, false);
    for (std::uint64_t v = 0; v < vertices.len(); ++v) {
        for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
            const auto bone = vertices.weight(v, slot).bone;
            if (bone >= bone_count || listed[bone]) continue;
            listed[bone] = true;
            bones.push_back(bone);
        }
    }
    return bones;
}

void write_weight_matrix(OutputFile& out, const VertexBuffer& vertices, const std::vector<std::uint16_t>& bones,
                         std::size_t bone_count) {
    const std::uint64_t vertex_count = vertices.len();
    // Maps a bone index to its matrix column. Every in-range bone a slot names was listed by
    // influences, so the lookups below never see -1.
    std::vector<std::int32_t> column(bone_count, -1);
    for (std::size_t m = 0; m < bones.size(); ++m) column[bones[m]] = std::int32_t(m);
    std::vector<float> row(bones.size());
    out.print("\tmatrix $WM[{}][{}] = <<", vertex_count, bones.size());
    for (std::uint64_t v = 0; v < vertex_count; ++v) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
            const auto weight = vertices.weight(v, slot);
            // Two slots naming the same bone add up in one column, and out-of-range slots
            // contribute nothing.
            if (weight.bone < bone_count) row[std::size_t(column[weight.bone])] += weight.weight;
        }
        // The MEL matrix literal separates rows with ";" and columns with ",".
        if (v > 0) out.write(";");
        for (std::size_t m = 0; m < row.size(); ++m) {
            if (m > 0) out.write(",");
            out.print("{}", F{row[m]});
        }
    }
    // Sets, for every vertex $i, the weights over influence indices 0 to bones.size()-1 from row
    // $i; "{{" is fmt's escaped brace.
    out.print(">>;\n\tfor ($i = 0; $i < {}; $i++) {{ setAttr($clu + \".weightList[\" + $i + \"].weights[{}]\")",
              vertex_count, index_range_text(bones.size()));
    for (std::size_t m = 0; m < bones.size(); ++m) out.print(" $WM[$i][{}]", m);
    out.write("; }\n");
}

void write_bind_script(OutputFile& out, const Model& model, const SceneNames& names) {
    out.print("/*\n* Autodesk Maya Bind Script\n* {}\n*/\n\n", CREDIT_LINES[0]);
    const auto bone_count = model.skeleton.bones.size();
    for (std::size_t i = 0; i < model.meshes.size(); ++i) {
        const auto& vertices = model.meshes[i].vertices;
        // The proc is named after the mesh's transform, which is also what it selects first.
        out.print("global proc {0}_{1}_BindFunc()\n{{\n\tselect -r {0}_{1};\n", names.mesh_prefix, i);
        const auto bones = influences(vertices, bone_count);
        // The joints are added to the selection after the mesh, so newSkinCluster's
        // -toSelectedBones binds exactly the bones this mesh's slots name.
        for (auto bone : bones) out.print("\tselect -add {};\n", names.joints[bone]);
        out.print(
            "\tnewSkinCluster \"-toSelectedBones -mi {} -omi true -dr 5.0 -rui false\";\n"
            "\tstring $clu = findRelatedSkinCluster(\"{}_{}\");\n",
            vertices.max_weights(), names.mesh_prefix, i);
        // The weight matrix is written only when the mesh names at least two bones.
        if (bones.size() >= 2) write_weight_matrix(out, vertices, bones, bone_count);
        out.write("}\n\n");
    }
    out.write("global proc RunAdvancedScript()\n{\n");
    for (std::size_t i = 0; i < model.meshes.size(); ++i)
        out.print("\tcatch({}_{}_BindFunc());\n", names.mesh_prefix, i);
    out.write(
        "}\n\n"
        "global proc NamespacePurge()\n{\n"
        "\tstring $allNodes[] = `ls`;\n"
        "\tfor($node in $allNodes) {\n"
        "\t\tstring $buffer[];\n"
        "\t\ttokenize $node \":\" $buffer;\n"
        "\t\tstring $newName = $buffer[size($buffer)-1];\n"
        "\t\tcatchQuiet(`rename $node $newName`);\n"
        "\t}\n}\n\n"
        "print(\"Currently binding the current model, please wait...\\n\");\n"
        "NamespacePurge();\n"
        "RunAdvancedScript();\n"
        "print(\"The model has been binded.\\n\");\n");
}

}  // namespace

std::string maya_name(std::string_view name) {
    // Any '-' left in the result becomes '_'.
    auto result = alphanumeric_name(identifier_name(name));
    std::replace(result.begin(), result.end(), '-', '_');
    return result;
}

WriteResult<> save_maya_model(const Model& model, const ModelNames& model_names, const std::filesystem::path& path) {
    // The scene always ends in ".ma". Its stem is the model name used for the mesh hash, the root
    // node and the script's file name.
    const auto scene_path = with_extension(path, ".ma");
    auto model_name = file_stem_text(scene_path);
    if (model_name.empty()) model_name = "quarn_model";
    const auto names = scene_names(model, model_names, model_name);

    auto scene = OutputFile::create(scene_path);
    if (!scene) return std::unexpected(WriteError::from_io(scene.error()));
    write_scene(*scene, model, names);
    // Without bones no script is written, and only the scene is committed.
    if (model.skeleton.bones.empty()) {
        // The scene may be the main file of a pair a killed export left recorded in the folder.
        if (auto committed = scene->commit_after_pairs(); !committed)
            return std::unexpected(WriteError::from_io(committed.error()));
        return {};
    }
    // Appended to the whole name, so a name with a dot keeps its "_BIND".
    auto script_path = scene_path;
    // The script takes the scene's folder with a new file name, for example model name "a.b" gives
    // "a.b_BIND.mel".
    const auto script_name = model_name + "_BIND.mel";
    // Building the name from u8string makes the path read the bytes as UTF-8.
    script_path.replace_filename(std::u8string(script_name.begin(), script_name.end()));
    auto script = OutputFile::create(script_path);
    if (!script) return std::unexpected(WriteError::from_io(script.error()));
    write_bind_script(*script, model, names);
    // A bind script without its scene is of no use: both are in place, or neither has changed.
    if (auto committed = commit_together(*scene, *script); !committed) {
        return std::unexpected(WriteError::from_io(committed.error()));
    }
    return {};
}

}  // namespace quarn
