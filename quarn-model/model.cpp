/*
 * Implements the Model operations: material lookup by optional index, scaling every stored length
 * in place, and a preview pass that merges materials and rewrites mesh and hair indices. scale
 * edits the packed vertex bytes directly. material_diffuse_textures replaces materials itself, and
 * the pointers it returns stay valid only while that list is unchanged.
 */
#include "quarn-model/model.hpp"

#include <cstring>

#include "quarn-model/reserve.hpp"

namespace quarn {
namespace {

Vector3 scaled(const Vector3& v, float factor) { return {v.x * factor, v.y * factor, v.z * factor}; }

// Returns the first reference of that usage in list order, or null.
const MaterialTextureRef* first_with_usage(const Material& material, MaterialTextureRefUsage usage) {
    for (const auto& reference : material.textures) {
        if (reference.usage == usage) return &reference;
    }
    return nullptr;
}

}  // namespace

Model Model::with_capacity(std::uint64_t bone_count, std::uint64_t mesh_count) {
    Model model;
    model.skeleton = Skeleton::with_capacity(bone_count);
    reserve_hint(model.meshes, mesh_count);
    return model;
}

const Material* Model::material(std::optional<std::uint64_t> index) const {
    // nullopt and any index at or past the size both give null, e.g. index 3 with three materials;
    // the cast runs only after the bound check.
    if (!index || *index >= materials.size()) return nullptr;
    return &materials[std::size_t(*index)];
}

void Model::scale(float factor) {
    for (auto& mesh : meshes) {
        auto& vertices = mesh.vertices;
        // Positions are the first 12 bytes of every vertex: one pass over the buffer by stride.
        auto* byte = vertices.data().data();
        for (std::uint64_t i = 0, count = vertices.len(); i < count; ++i, byte += vertices.stride()) {
            float position[3];
            // Copying out and back, rather than reading floats through the byte pointer, means the
            // buffer's alignment does not matter.
            std::memcpy(position, byte, sizeof position);
            for (float& component : position) component *= factor;
            std::memcpy(byte, position, sizeof position);
        }
        for (auto& shape : mesh.blend_shapes) {
            for (auto& [vertex, offset] : shape.offsets) offset = scaled(offset, factor);
        }
    }
    for (auto& hair : hairs) {
        for (auto& particle : hair.particles) particle = scaled(particle, factor);
    }
    for (auto& bone : skeleton.bones) {
        bone.local_position = scaled(bone.local_position, factor);
        bone.world_position = scaled(bone.world_position, factor);
    }
    for (auto& handle : skeleton.ik_handles) {
        if (handle.target_offset) handle.target_offset = scaled(*handle.target_offset, factor);
    }
    for (auto& constraint : skeleton.constraints) {
        // Only the Vector3 alternative is a length; the other alternatives are left unchanged.
        if (auto* offset = std::get_if<Vector3>(&constraint.offset)) *offset = scaled(*offset, factor);
    }
}

std::vector<const MaterialTextureRef*> Model::material_diffuse_textures() {
    std::vector<Material> merged;
    // Reads the old list, which stays in place until every index is remapped, then points the
    // index at the first equal entry in merged, appending the material when none matches.
    auto remap = [&](std::optional<std::uint64_t>& index) {
        const Material* material = this->material(index);
        if (material == nullptr) {
            index.reset();
            return;
        }
        std::uint64_t position = 0;
        while (position < merged.size() && !(merged[position] == *material)) ++position;
        // Example: mesh 0 → 2, mesh 1 → 0, hair → 2, where materials 0 and 2 differ: merged
        // becomes [old 2, old 0] and the indices become 0, 1, 0.
        if (position == merged.size()) merged.push_back(*material);
        index = position;
    };
    for (auto& mesh : meshes) remap(mesh.material);
    for (auto& hair : hairs) remap(hair.material);
    // Materials that no mesh or hair references are dropped here.
    materials = std::move(merged);

    std::vector<const MaterialTextureRef*> textures;
    textures.reserve(materials.size());
    for (const auto& material : materials) {
        const auto* albedo = first_with_usage(material, MaterialTextureRefUsage::Albedo);
        // Albedo wins over Diffuse, and a material with neither yields null, so the result has
        // exactly one entry per merged material.
        textures.push_back(albedo != nullptr ? albedo : first_with_usage(material, MaterialTextureRefUsage::Diffuse));
    }
    return textures;
}

std::uint64_t Model::vertex_count(std::span<const Mesh> meshes) {
    std::uint64_t count = 0;
    for (const auto& mesh : meshes) count += mesh.vertices.len();
    return count;
}

std::unordered_set<MaterialTextureRef, MaterialTextureRefHash> Model::texture_references(
    std::span<const MaterialTextureRef> references) {
    std::unordered_set<MaterialTextureRef, MaterialTextureRefHash> distinct;
    for (const auto& reference : references) {
        if (reference.name.empty() && reference.hash == 0) continue;
        distinct.insert(reference);
    }
    return distinct;
}

}  // namespace quarn
