// CoD "xmodel_export" (version 6): bones with their world offset, local scale and world rotation
// rows, every vertex with its weights, faces as c, a, b with per-corner normal, colour layer 0
// and every UV layer, one object per mesh and one Phong material per material (plus a default
// one for meshes without a material). Blend shapes and hair are not written. Past 65535 vertices
// the 32-bit vertex records are used, past mesh 255 the 16-bit triangle records.
#include <string>

#include "quarn-model/export_names.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/text_file.hpp"
#include "quarn-model/text_numbers.hpp"
#include "quarn-model/writer_rules.hpp"

namespace quarn {
namespace {

// Everything of a material line after its texture text.
constexpr std::string_view MATERIAL_BLOCK =
    "\"\n"
    "COLOR 0.000000 0.000000 0.000000 1.000000\n"
    "TRANSPARENCY 0.000000 0.000000 0.000000 1.000000\n"
    "AMBIENTCOLOR 1.000000 1.000000 1.000000 1.000000\n"
    "INCANDESCENCE 0.000000 0.000000 0.000000 1.000000\n"
    "COEFFS 0.800000 0.000000\n"
    "GLOW 0.000000 0\n"
    "REFRACTIVE 6 1.000000\n"
    "SPECULARCOLOR 0.500000 0.500000 0.500000 1.000000\n"
    "REFLECTIVECOLOR 0.000000 0.000000 0.000000 1.000000\n"
    "REFLECTIVE 1 0.500000\n"
    "BLINN -1.000000 -1.000000\n"
    "PHONG 20.000000\n";

// The importer's texture string holds at most this much of a file name.
constexpr std::size_t MAX_TEXTURE_NAME = 121;

// Picks the first Albedo reference, else the first Diffuse one. The first reference of a usage
// decides: with a 130-character Albedo name the result is empty even when a Diffuse texture
// exists, because the return happens before the Diffuse pass.
std::string color_texture(const Material& material) {
    for (auto usage : {MaterialTextureRefUsage::Albedo, MaterialTextureRefUsage::Diffuse}) {
        for (const auto& reference : material.textures) {
            if (reference.usage != usage) continue;
            return reference.file_name.size() <= MAX_TEXTURE_NAME ? "color:" + reference.file_name : std::string();
        }
    }
    // With no Albedo or Diffuse texture, the material line gets an empty texture text between its
    // quotes.
    return {};
}

// Writes the sections in this order: header, bones, vertices, faces, objects, materials. Faces
// refer to the global vertex numbers and to the mesh and material indices that the later sections
// define.
void write_xmodel(const Model& model, const ModelNames& names, OutputFile& out) {
    const auto& bones = model.skeleton.bones;
    const auto bone_names = mapped_names(names.bones, alphanumeric_name);
    // The two credit lines go out as "//" comment lines ahead of the MODEL header.
    out.print("// {}\n// {}\nMODEL\nVERSION 6\nNUMBONES {}\n", CREDIT_LINES[0], CREDIT_LINES[1], bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        out.print("BONE {} {} \"{}\"\n", i, written_parent(bones, i), bone_names[i]);
    }
    out.write("\n");
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const auto& p = bones[i].world_position;
        const auto& s = bones[i].local_scale;
        // The rotation matrix's first three rows are printed as the X, Y and Z lines.
        const Matrix4x4 r = bones[i].world_rotation.to_matrix();
        out.print("BONE {}\nOFFSET {}, {}, {}\nSCALE {}, {}, {}\n", i, SixDecimals{p.x}, SixDecimals{p.y},
                  SixDecimals{p.z}, SixDecimals{s.x}, SixDecimals{s.y}, SixDecimals{s.z});
        for (std::size_t row = 0; row < 3; ++row) {
            out.print(
                "{} {}, {}, {}\n", "XYZ" [row], SixDecimals { r.at(row, 0) }, SixDecimals{r.at(row, 1)},
                SixDecimals{r.at(row, 2)});
        }
        out.write("\n");
    }

    const std::uint64_t vertex_count = Model::vertex_count(model.meshes);
    // One keyword serves the count, every vertex record and every vertex reference in the faces.
    // For example, 65535 vertices give VERT and 65536 give VERT32.
    const std::string_view vert = vertex_count > 65535 ? "VERT32" : "VERT";
    out.print("{} {}\n", vertex_count > 65535 ? "NUMVERTS32" : "NUMVERTS", vertex_count);
    // Vertices are numbered across all meshes: if mesh 0 has 10 vertices, mesh 1's vertex 0 is
    // written as 10.
    std::uint64_t global = 0;
    for (const auto& mesh : model.meshes) {
        const auto& vertices = mesh.vertices;
        for (std::uint64_t v = 0; v < vertices.len(); ++v, ++global) {
            const Vector3 p = vertices.position(v);
            const auto weights = written_weights(vertices, v, bones.size());
            // The number of weights is written before the BONE lines, so the reader knows how many
            // pairs follow.
            out.print("{} {}\nOFFSET {}, {}, {}\nBONES {}\n", vert, global, SixDecimals{p.x}, SixDecimals{p.y},
                      SixDecimals{p.z}, weights.size());
            for (const auto& [bone, weight] : weights) out.print("BONE {} {}\n", bone, SixDecimals{weight});
        }
    }

    std::uint64_t face_count = 0;
    for (const auto& mesh : model.meshes) face_count += mesh.faces.size();
    out.print("NUMFACES {}\n", face_count);
    // The default material takes the index one past the real ones; with 3 materials it is 3.
    const auto default_material = model.materials.size();
    bool uses_default = false;
    std::uint64_t first = 0;  // global number of the mesh's first vertex
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const auto& mesh = model.meshes[m];
        const auto& vertices = mesh.vertices;
        // A mesh whose material model.material does not find is written with the default material.
        const bool has_material = model.material(mesh.material) != nullptr;
        // Once any mesh needs the default material, the flag stays set, so the default material is
        // written once after the real ones.
        uses_default = uses_default || !has_material;
        const std::uint64_t material = has_material ? *mesh.material : default_material;
        const std::uint64_t layers = vertices.uv_layers();
        for (const auto& [a, b, c] : mesh.faces) {
            // The record kind follows the mesh index: mesh 255 uses TRI and mesh 256 uses TRI16.
            // The two trailing fields are always 0.
            out.print("{} {} {} 0 0\n", m > 255 ? "TRI16" : "TRI", m, material);
            // Each face's corners are written in the order c, a, b.
            for (auto corner : {c, a, b}) {
                const Vector3 n = vertices.normal(corner);
                // Adding first turns the mesh-local corner index into the global number written in
                // the vertex section.
                out.print("{} {}\nNORMAL {} {} {}\n", vert, first + corner, SixDecimals{n.x}, SixDecimals{n.y},
                          SixDecimals{n.z});
                if (vertices.colour_layers() > 0) {
                    const VertexColour colour = vertices.colour(corner, 0);
                    // Colour bytes are scaled to 0..1; for example, 128 becomes 0.501961.
                    out.print("COLOR {} {} {} {}\n", SixDecimals{colour[0] / 255.0f}, SixDecimals{colour[1] / 255.0f},
                              SixDecimals{colour[2] / 255.0f}, SixDecimals{colour[3] / 255.0f});
                } else {
                    out.write("COLOR 1.000000 1.000000 1.000000 1.000000\n");
                }
                if (layers == 0) {
                    // With no UV layer, one zero layer is written, and continue skips the layered
                    // UV line and its newline.
                    out.write("UV 1 0.000000 0.000000\n");
                    continue;
                }
                out.print("UV {}", layers);
                for (std::uint64_t k = 0; k < layers; ++k) {
                    const Vector2 uv = vertices.uv(corner, k);
                    out.print(" {} {}", SixDecimals{uv.x}, SixDecimals{uv.y});
                }
                out.write("\n");
            }
        }
        // Advances the same way the vertex section numbered vertices, so that first + corner stays
        // in step.
        first += vertices.len();
    }

    const auto object_names = mapped_names(names.meshes, alphanumeric_name);
    out.print("NUMOBJECTS {}\n", model.meshes.size());
    // Object m matches the mesh index written in each TRI record.
    for (std::size_t m = 0; m < model.meshes.size(); ++m) out.print("OBJECT {} \"{}\"\n", m, object_names[m]);
    // The last entry is the default material's name, made unique against the real names.
    const auto material_names = material_names_with_default(names, alphanumeric_name);
    // The count includes the default material only when some mesh used it.
    out.print("NUMMATERIALS {}\n", model.materials.size() + (uses_default ? 1 : 0));
    for (std::size_t i = 0; i < model.materials.size(); ++i) {
        // MATERIAL_BLOCK begins with the closing quote of the texture text.
        out.print("MATERIAL {} \"{}\" \"Phong\" \"{}{}", i, material_names[i], color_texture(model.materials[i]),
                  MATERIAL_BLOCK);
    }
    if (uses_default) {
        // The default material has an empty texture text and the index default_material, matching
        // its faces.
        out.print("MATERIAL {} \"{}\" \"Phong\" \"{}", default_material, material_names.back(), MATERIAL_BLOCK);
    }
}

}  // namespace

// Replaces the extension with .xmodel_export and lets write_text_file run the writer on the opened
// output.
WriteResult<> save_xmodel_model(const Model& model, const ModelNames& names, const std::filesystem::path& path) {
    return write_text_file(with_extension(path, ".xmodel_export"),
                           [&](OutputFile& out) { write_xmodel(model, names, out); });
}

}  // namespace quarn
