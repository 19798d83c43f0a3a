// XNALara text mesh ("mesh.ascii"): bones with their world positions, then per mesh its texture
// per UV layer, its vertices (position, normal, colour layer 0, every UV layer, four bone
// influences) and its faces in stored order. Each vertex keeps its four largest weights,
// normalised. No credit lines (the format has no comments); blend shapes and hair are not written.
#include <array>
#include <cfloat>
#include <string>

#include "quarn-model/export_names.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/text_file.hpp"
#include "quarn-model/text_numbers.hpp"
#include "quarn-model/writer_rules.hpp"

namespace quarn {
namespace {

// The four largest positive weights of the slots, in descending order (an equal weight does not
// displace an earlier one), divided by their sum; bone 0 with weight 0 fills the rest.
std::array<VertexWeight, 4> four_largest(const VertexBuffer& vertices, std::uint64_t vertex, std::uint64_t bone_count) {
    std::array<VertexWeight, 4> top{};
    for (std::uint64_t slot = 0; slot < vertices.max_weights(); ++slot) {
        VertexWeight carried = vertices.weight(vertex, slot);
        if (carried.bone >= bone_count) continue;
        for (auto& held : top) {
            if (carried.weight > held.weight) std::swap(carried, held);
        }
    }
    const float sum = top[0].weight + top[1].weight + top[2].weight + top[3].weight;
    if (sum > FLT_EPSILON) {
        for (auto& held : top) held.weight /= sum;
    }
    return top;
}

// The file name of the first Albedo texture of the mesh's material, else of its first Diffuse one.
std::string mesh_texture(const Model& model, const Mesh& mesh) {
    if (const Material* material = model.material(mesh.material)) {
        for (auto usage : {MaterialTextureRefUsage::Albedo, MaterialTextureRefUsage::Diffuse}) {
            for (const auto& reference : material->textures) {
                if (reference.usage == usage) return reference.file_name;
            }
        }
    }
    return "default_material";
}

void write_xnalara(const Model& model, const ModelNames& names, OutputFile& out) {
    const auto& bones = model.skeleton.bones;
    const auto bone_names = mapped_names(names.bones, comment_safe_name);
    const auto mesh_names = mapped_names(names.meshes, comment_safe_name);
    out.print("{}\n", bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const auto& p = bones[i].world_position;
        out.print("{}\n{}\n{} {} {}\n", bone_names[i], written_parent(bones, i), SixDecimals{p.x}, SixDecimals{p.y},
                  SixDecimals{p.z});
    }

    out.print("{}\n", model.meshes.size());
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const auto& mesh = model.meshes[m];
        const auto& vertices = mesh.vertices;
        const auto layers = vertices.uv_layers();
        out.print("{}\n{}\n{}\n", mesh_names[m], layers, layers);
        const std::string texture = mesh_texture(model, mesh);
        for (std::uint64_t k = 0; k < layers; ++k) out.print("{}\n{}\n", texture, k);

        out.print("{}\n", vertices.len());
        for (std::uint64_t v = 0; v < vertices.len(); ++v) {
            const Vector3 p = vertices.position(v), n = vertices.normal(v);
            const VertexColour colour =
                vertices.colour_layers() > 0 ? vertices.colour(v, 0) : VertexColour{255, 255, 255, 255};
            out.print("{} {} {}\n{} {} {}\n{} {} {} {}\n", SixDecimals{p.x}, SixDecimals{p.y}, SixDecimals{p.z},
                      SixDecimals{n.x}, SixDecimals{n.y}, SixDecimals{n.z}, colour[0], colour[1], colour[2], colour[3]);
            for (std::uint64_t k = 0; k < layers; ++k) {
                const Vector2 uv = vertices.uv(v, k);
                out.print("{} {}\n", SixDecimals{uv.x}, SixDecimals{uv.y});
            }
            const auto w = four_largest(vertices, v, bones.size());
            out.print("{} {} {} {}\n{} {} {} {}\n", w[0].bone, w[1].bone, w[2].bone, w[3].bone,
                      SixDecimals{w[0].weight}, SixDecimals{w[1].weight}, SixDecimals{w[2].weight},
                      SixDecimals{w[3].weight});
        }
        out.print("{}\n", mesh.faces.size());
        for (const auto& [a, b, c] : mesh.faces) out.print("{} {} {}\n", a, b, c);
    }
}

}  // namespace

WriteResult<> save_xnalara_model(const Model& model, const ModelNames& names, const std::filesystem::path& path) {
    return write_text_file(with_extension(path, ".mesh.ascii"),
                           [&](OutputFile& out) { write_xnalara(model, names, out); });
}

}  // namespace quarn
