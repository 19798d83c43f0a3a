// Skinning as FBX: a "Skin" deformer per mesh with one "Cluster" per weighted bone (its vertices
// in ascending order with their summed weights, the bone's global matrix and the mesh's global
// matrix seen from the bone) and a "BindPose" that holds every weighted bone, its ancestors and
// the mesh. Globals include the null models' pre-rotation, as the node transforms do, so
// importers that rest bones on these matrices agree with those that walk the nodes. Bones and clusters go in
// ascending bone order, so the same model always gives the same file.
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quarn-model/fbx_model_nodes.hpp"
#include "quarn-model/writer_rules.hpp"

namespace quarn {
namespace {

// The general inverse (cofactors over the determinant), in single precision; a singular matrix
// gives non-finite values.
// Not Matrix4x4::inverse (the adjugate times 1 / det): their last bits differ, and written clusters keep these.
Matrix4x4 inverse(const Matrix4x4& matrix) {
    const auto& m = matrix.m;
    Matrix4x4 r;
    auto& inv = r.m;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    for (float& value : inv) value /= determinant;
    return r;
}

void add_matrix(FbxNode& node, const Matrix4x4& matrix) {
    auto& values = node.add_property('d');
    values.reserve(16);
    for (float value : matrix.m) values.append(double(value));
}

}  // namespace

void fbx_skin_nodes(FbxDocument& document, const Mesh& mesh, std::size_t n, FbxMeshIds ids, std::span<const Bone> bones,
                    std::span<const std::int64_t> bone_ids, const Matrix4x4& scene) {
    // A bone's global: its world matrix, then the scene's rotation.
    auto global = [&](std::size_t bone) { return Matrix4x4::multiply(scene, bones[bone].world_matrix()); };
    const auto& vertices = mesh.vertices;
    // Per bone, its vertices with their summed weights. Vertices come in ascending order, so a
    // vertex naming a bone twice is the last entry of that bone's list.
    std::vector<std::vector<std::pair<std::int32_t, float>>> weights(bones.size());
    for (std::uint64_t v = 0, count = vertices.len(); v < count; ++v) {
        for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
            const auto [bone, weight] = vertices.weight(v, slot);
            if (bone >= bones.size()) continue;
            auto& list = weights[bone];
            if (!list.empty() && list.back().first == std::int32_t(v)) {
                list.back().second += weight;
            } else {
                list.emplace_back(std::int32_t(v), weight);
            }
        }
    }
    std::set<std::size_t> bind_set;
    for (std::size_t bone = 0; bone < bones.size(); ++bone) {
        if (weights[bone].empty()) continue;
        for (std::int32_t b = std::int32_t(bone); b >= 0; b = written_parent(bones, std::size_t(b))) {
            if (!bind_set.insert(std::size_t(b)).second) break;
        }
    }
    if (bind_set.empty()) return;

    auto& objects = document.objects();
    auto& connections = document.connections();
    auto& skin = objects.add_child("Deformer");
    skin.add_id().add_text(fbx_object_name(fmt::format("QuarnMesh{}", n), "Deformer")).add_text("Skin");
    skin.add_child("Version").add_int(101);
    skin.add_child("Link_DeformAcuracy").add_double(50);
    connections.add_connection(skin.object_id(), ids.geometry);

    auto& pose = objects.add_child("Pose");
    pose.add_id().add_text(fbx_object_name("Pose", fmt::format("skinCluster{}", n + 1))).add_text("BindPose");
    pose.add_child("Type").add_text("BindPose");
    pose.add_child("Version").add_int(100);
    pose.add_child("NbPoseNodes").add_int(std::int32_t(bind_set.size() + 1));
    for (std::size_t bone : bind_set) {
        auto& node = pose.add_child("PoseNode");
        node.add_child("Node").add_long(bone_ids[bone]);
        add_matrix(node.add_child("Matrix"), global(bone));
    }
    auto& mesh_node = pose.add_child("PoseNode");
    mesh_node.add_child("Node").add_long(ids.model);
    add_matrix(mesh_node.add_child("Matrix"), scene);

    for (std::size_t bone = 0; bone < bones.size(); ++bone) {
        if (weights[bone].empty()) continue;
        auto& cluster = objects.add_child("Deformer");
        cluster.add_id()
            .add_text(fbx_object_name(fmt::format("QuarnMesh{}_Bone{}", n, bone), "SubDeformer"))
            .add_text("Cluster");
        cluster.add_child("Version").add_int(100);
        auto& indexes = cluster.add_child("Indexes").add_property('i');
        auto& values = cluster.add_child("Weights").add_property('d');
        indexes.reserve(weights[bone].size());
        values.reserve(weights[bone].size());
        for (const auto& [vertex, weight] : weights[bone]) {
            indexes.append(vertex);
            values.append(double(weight));
        }
        const Matrix4x4 link = global(bone);
        // The mesh's global seen from the bone: the scene matrix, then the inverse bone global.
        add_matrix(cluster.add_child("Transform"), Matrix4x4::multiply(inverse(link), scene));
        add_matrix(cluster.add_child("TransformLink"), link);
        connections.add_connection(cluster.object_id(), skin.object_id());
        connections.add_connection(bone_ids[bone], cluster.object_id());
    }
}

}  // namespace quarn
