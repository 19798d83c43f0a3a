// Model: the in-memory form of every model asset: a skeleton, meshes, hair and the materials the
// meshes and hairs refer to by index. Readers build it, writers store it, the preview draws it.
// Nothing is shared between models; cross-references are plain indices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "quarn-model/hair.hpp"
#include "quarn-model/material.hpp"
#include "quarn-model/mesh.hpp"
#include "quarn-model/model_file_type.hpp"
#include "quarn-model/skeleton.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

enum class UpAxis : std::uint8_t { X = 0, Y = 1, Z = 2 };

struct Model {
    Skeleton skeleton;
    std::vector<Mesh> meshes;
    std::vector<Hair> hairs;
    std::vector<Material> materials;
    UpAxis up_axis = UpAxis::Z;

    // Empty lists with room for that many bones and meshes (when that much can be had); up Z.
    static Model with_capacity(std::uint64_t bone_count, std::uint64_t mesh_count);

    // The material at `index`, or nothing when there is no index or it is past the list.
    const Material* material(std::optional<std::uint64_t> index) const;

    // Multiplies every length by factor: vertex positions, blend-shape offsets, hair particles,
    // bone local and world positions, IK target offsets and vector constraint offsets.
    // Rotations, scales, normals, UVs, weights and colours stay.
    void scale(float factor);

    // For the preview: merges equal materials, keeping only those a mesh or hair refers to, in
    // order of first reference (meshes first, then hairs), and points meshes and hairs at the
    // merged list. An index past the list becomes no material. Returns per merged material its
    // first Albedo reference, else its first Diffuse one, else null (pointers into `materials`).
    std::vector<const MaterialTextureRef*> material_diffuse_textures();

    // Writes the model in one format at `path` with the format's extension in place of the path's
    // own. A file is there whole or not at all; of a format of two files, both new ones are there
    // or both older ones stay. Before any file is created, a model whose faces name vertices past
    // their mesh is refused (invalid_data). Names are decided once for the model (model_names.hpp),
    // so every format of it names bones, meshes and materials alike. Several formats of one model
    // may be written at once from different threads.
    WriteResult<> save(std::filesystem::path path, ModelFileType type) const;

    // Total vertices of the meshes.
    static std::uint64_t vertex_count(std::span<const Mesh> meshes);

    // The distinct references of a texture list, leaving out those with an empty name and hash 0.
    static std::unordered_set<MaterialTextureRef, MaterialTextureRefHash> texture_references(
        std::span<const MaterialTextureRef> references);

    friend bool operator==(const Model&, const Model&) = default;
};

}  // namespace quarn
