// Binary FBX 7400: the skeleton as limb-node models under a "Joints" null, each material with at
// most one diffuse and one normal-map texture, a null model standing for the whole model with one
// mesh model per mesh below it, and a skin per weighted mesh. Ids rise in creation order.
// Not written: hair, blend shapes, IK handles and constraints, material colour values and the
// up axis (every file is Y up with a -90° X pre-rotation on the two null models).
#include <limits>
#include <string>
#include <vector>

#include "quarn-fbx/fbx_objects.hpp"
#include "quarn-model/euler_angles.hpp"
#include "quarn-model/export_names.hpp"
#include "quarn-model/fbx_model_nodes.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/text_file.hpp"
#include "quarn-model/writer_rules.hpp"
#include "quarn-utils/paths.hpp"

namespace quarn {
namespace {

constexpr float DEGREES_PER_RADIAN = 57.29578f;

// The -90° X pre-rotation fbx_object_node gives "Joints" and the whole-model null: it stands our
// Z-up model in the file's Y-up scene. Rows are the images of the X, Y and Z axes.
constexpr Matrix4x4 NULL_PRE_ROTATION{{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};

void add_vector(FbxNode& entry, const Vector3& v) {
    entry.add_double(double(v.x)).add_double(double(v.y)).add_double(double(v.z));
}

// Limb-node models of the bones under "Joints", named by `names`; returns each bone's model id.
std::vector<std::int64_t> skeleton_nodes(FbxDocument& document, std::span<const Bone> bones,
                                         std::span<const std::string> names, std::int64_t root) {
    std::vector<std::int64_t> ids;
    if (bones.empty()) return ids;
    auto& objects = document.objects();
    auto& connections = document.connections();
    auto& joints = objects.add_child("Model");
    joints.add_id().add_text(fbx_object_name("Joints", "Model")).add_text("Null");
    fbx_object_node(joints);
    connections.add_connection(joints.object_id(), root);

    ids.reserve(bones.size());
    for (std::size_t b = 0; b < bones.size(); ++b) {
        const Bone& bone = bones[b];
        auto& attribute = objects.add_child("NodeAttribute");
        attribute.add_id().add_text(fbx_object_name("", "NodeAttribute")).add_text("LimbNode");
        add_p(attribute.add_child("Properties70"), "Size", "double", "Number", "").add_double(100.0 / 3.0);
        attribute.add_child("TypeFlags").add_text("Skeleton");

        auto& model = objects.add_child("Model");
        model.add_id().add_text(fbx_object_name(names[b], "Model")).add_text("LimbNode");
        model.add_child("Version").add_int(232);
        auto& properties = model.add_child("Properties70");
        add_p(properties, "RotationActive", "bool", "", "").add_int(1);
        add_p(properties, "InheritType", "enum", "", "").add_int(1);
        add_p(properties, "ScalingMax", "Vector3D", "Vector", "").add_double(0).add_double(0).add_double(0);
        add_p(properties, "DefaultAttributeIndex", "int", "Integer", "").add_int(0);
        add_vector(add_p(properties, "Lcl Translation", "Lcl Translation", "", "A"), bone.local_position);
        const Vector3 radians = euler_angles(bone.local_rotation);
        add_vector(add_p(properties, "Lcl Rotation", "Lcl Rotation", "", "A"),
                   {radians.x * DEGREES_PER_RADIAN, radians.y * DEGREES_PER_RADIAN, radians.z * DEGREES_PER_RADIAN});
        add_vector(add_p(properties, "Lcl Scaling", "Lcl Scaling", "", "A"), bone.local_scale);
        add_p(properties, "lockInfluenceWeights", "Bool", "", "A+U").add_int(0);

        connections.add_connection(attribute.object_id(), model.object_id());
        const std::int32_t parent = written_parent(bones, b);
        connections.add_connection(model.object_id(), parent < 0 ? joints.object_id() : ids[std::size_t(parent)]);
        ids.push_back(model.object_id());
    }
    return ids;
}

const MaterialTextureRef* first_texture(const Material& material, MaterialTextureRefUsage usage) {
    for (const auto& reference : material.textures) {
        if (reference.usage == usage) return &reference;
    }
    return nullptr;
}

// Material objects with their textures, named by `names`; returns each material's id.
std::vector<std::int64_t> material_nodes(FbxDocument& document, std::span<const Material> materials,
                                         std::span<const std::string> names) {
    using Usage = MaterialTextureRefUsage;
    std::vector<std::int64_t> ids;
    ids.reserve(materials.size());
    for (std::size_t k = 0; k < materials.size(); ++k) {
        const Material& material = materials[k];
        auto& node = document.objects().add_child("Material");
        node.add_id().add_text(fbx_object_name(names[k], "Material")).add_text("");
        node.add_child("Version").add_int(102);
        node.add_child("ShadingModel").add_text("Lambert");
        node.add_child("MultiLayer").add_int(0);
        const std::int64_t id = node.object_id();
        ids.push_back(id);
        const MaterialTextureRef* diffuse = first_texture(material, Usage::Albedo);
        if (!diffuse) diffuse = first_texture(material, Usage::Diffuse);
        if (diffuse) fbx_texture_node(document, diffuse->file_name, id, "DiffuseColor");
        if (const auto* normal = first_texture(material, Usage::Normal)) {
            fbx_texture_node(document, normal->file_name, id, "NormalMap");
        }
    }
    return ids;
}

// Readers bind clusters to bones by id but find bones by name afterwards: no bone shares its name
// with another bone or with a model node the writer names itself.
std::vector<std::string> bone_names(const Model& model, const ModelNames& names, std::string_view whole) {
    NameTable table;
    table.claim(whole);
    if (!model.skeleton.bones.empty()) table.claim("Joints");
    for (std::size_t n = 0; n < model.meshes.size(); ++n) table.claim(fbx_mesh_name(n));
    NameList bones = ruled_names(names.bones, identifier_name);
    claim_lists(table, {&bones, 1});
    return std::move(bones.names);
}

}  // namespace

WriteResult<> save_fbx_model(const Model& model, const ModelNames& names, const std::filesystem::path& path) {
    FbxDocument document;
    const std::int64_t root = document.documents().children()[1].children()[0].object_id();
    std::string name = file_stem_text(path);
    if (name.empty()) name = "QuarnModel";
    const auto bone_ids = skeleton_nodes(document, model.skeleton.bones, bone_names(model, names, name), root);
    // Meshes find their materials by id, but readers that bind materials by name (Blender renames a
    // name it meets twice) must find each one under its own: only equal materials share a name.
    const auto material_ids = material_nodes(
        document, model.materials, mapped_names(names.materials, identifier_name, names.first_equal_material));

    auto& whole = document.objects().add_child("Model");
    whole.add_id().add_text(fbx_object_name(name, "Model")).add_text("Null");
    fbx_object_node(whole);
    document.connections().add_connection(whole.object_id(), root);

    for (std::size_t n = 0; n < model.meshes.size(); ++n) {
        const Mesh& mesh = model.meshes[n];
        const FbxMeshIds ids = fbx_mesh_nodes(document, mesh, n, whole.object_id(), material_ids);
        if (mesh.vertices.max_weights() > 0) {
            fbx_skin_nodes(document, mesh, n, ids, model.skeleton.bones, bone_ids, NULL_PRE_ROTATION);
        }
    }

    // Every size is known now: a file past 32-bit offsets is refused before it is created.
    if (document.seal() > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(WriteError::too_large("the FBX file would reach 4 GiB"));
    }
    auto file = OutputFile::create(with_extension(path, ".fbx"));
    if (!file) return std::unexpected(WriteError::from_io(file.error()));
    if (auto written = document.write(*file); !written) return written;
    if (auto committed = file->commit(); !committed) return std::unexpected(WriteError::from_io(committed.error()));
    return {};
}

}  // namespace quarn
