// The per-mesh stages of the FBX model writer (model_file_type_fbx.cpp): a mesh's model and
// geometry objects, and its skin with bind pose and clusters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quarn-fbx/fbx_document.hpp"
#include "quarn-model/mesh.hpp"
#include "quarn-model/skeleton.hpp"

namespace quarn {

struct FbxMeshIds {
    std::int64_t model = 0;
    std::int64_t geometry = 0;
};

// "QuarnMesh" and n: the name of mesh n's model and geometry objects.
std::string fbx_mesh_name(std::size_t n);

// Appends mesh n as a "Model" and a "Geometry" object (vertices as the buffer holds them, one
// normal layer, one layer per UV set "map1", "map2", ... and per colour set "colorSet0", ...,
// all by vertex; a material layer when the mesh names a material) and links the model to
// `parent`, the geometry to the model and, when `material_ids` holds the mesh's material, that
// material to the model.
FbxMeshIds fbx_mesh_nodes(FbxDocument& document, const Mesh& mesh, std::size_t n, std::int64_t parent,
                          std::span<const std::int64_t> material_ids);

// Appends mesh n's "Skin" deformer, its "BindPose" (every weighted bone and its ancestors, then
// the mesh) and one "Cluster" per weighted bone, in ascending bone order, and links them. Weight
// slots naming a bone past `bones` are left out; a mesh without any other weight gets no skin at
// all. `bone_ids` holds the limb-node model of each bone. `scene` is the global matrix of the
// mesh and of the skeleton's root in the file (the null models' pre-rotation): bind matrices are
// globals, so each bone's world matrix is carried into the file's space by it.
void fbx_skin_nodes(FbxDocument& document, const Mesh& mesh, std::size_t n, FbxMeshIds ids, std::span<const Bone> bones,
                    std::span<const std::int64_t> bone_ids, const Matrix4x4& scene);

}  // namespace quarn
