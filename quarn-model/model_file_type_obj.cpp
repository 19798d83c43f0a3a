// Wavefront OBJ with its MTL. Every face corner gets its own "v", "vt" and "vn" line (nothing is
// shared or merged); faces are listed c, b, a, turning the game's winding into OBJ's. "vt" lines
// are numbered apart from "v" lines, as only meshes with UV layers write them. Only UV layer 0 is
// written; skeleton, weights, colours, blend shapes and hair are not. The MTL names each
// material's first texture per keyword and no colour values, and defines the default material
// when a mesh without one uses it. Both files are committed together.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "quarn-model/export_names.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/text_file.hpp"
#include "quarn-model/text_numbers.hpp"
#include "quarn-utils/paths.hpp"

namespace quarn {
namespace {

// MTL keyword per texture usage, by usage value; Count has none.
constexpr std::array<std::string_view, 14> MTL_KEYWORDS{
    "map_Kd", "map_Kd", "map_Ks",  "norm",  "map_Ke", "emask",  "estrength",
    "map_Pr", "map_Pr", "map_RMA", "aniso", "detail", "map_Pm", "map_Unk",
};

// The group and material names as the two files write them.
struct ObjNames {
    std::vector<std::string> groups;     // by mesh
    std::vector<std::string> materials;  // by material, then the default material
};

bool uses_default_material(const Model& model) {
    return std::any_of(model.meshes.begin(), model.meshes.end(),
                       [&](const Mesh& mesh) { return model.material(mesh.material) == nullptr; });
}

void write_obj(const Model& model, const ObjNames& names, const std::filesystem::path& path, OutputFile& obj) {
    obj.print("# {}\n# {}\n\nmtllib {}.mtl\n\n", CREDIT_LINES[0], CREDIT_LINES[1], file_stem_text(path));

    for (const auto& mesh : model.meshes) {
        const auto& vertices = mesh.vertices;
        for (const auto& [a, b, c] : mesh.faces) {
            const Vector3 pa = vertices.position(a), pb = vertices.position(b), pc = vertices.position(c);
            obj.print("v {} {} {}\nv {} {} {}\nv {} {} {}\n", SixDecimals{pa.x}, SixDecimals{pa.y}, SixDecimals{pa.z},
                      SixDecimals{pb.x}, SixDecimals{pb.y}, SixDecimals{pb.z}, SixDecimals{pc.x}, SixDecimals{pc.y},
                      SixDecimals{pc.z});
        }
    }
    for (const auto& mesh : model.meshes) {
        const auto& vertices = mesh.vertices;
        if (vertices.uv_layers() == 0) continue;
        for (const auto& [a, b, c] : mesh.faces) {
            const Vector2 ta = vertices.uv(a, 0), tb = vertices.uv(b, 0), tc = vertices.uv(c, 0);
            obj.print("vt {} {}\nvt {} {}\nvt {} {}\n", SixDecimals{ta.x}, SixDecimals{1.0f - ta.y}, SixDecimals{tb.x},
                      SixDecimals{1.0f - tb.y}, SixDecimals{tc.x}, SixDecimals{1.0f - tc.y});
        }
    }
    for (const auto& mesh : model.meshes) {
        const auto& vertices = mesh.vertices;
        for (const auto& [a, b, c] : mesh.faces) {
            const Vector3 na = vertices.normal(a), nb = vertices.normal(b), nc = vertices.normal(c);
            obj.print("vn {} {} {}\nvn {} {} {}\nvn {} {} {}\n", SixDecimals{na.x}, SixDecimals{na.y},
                      SixDecimals{na.z}, SixDecimals{nb.x}, SixDecimals{nb.y}, SixDecimals{nb.z}, SixDecimals{nc.x},
                      SixDecimals{nc.y}, SixDecimals{nc.z});
        }
    }

    std::uint64_t corner = 1;   // "v" and "vn" lines
    std::uint64_t texture = 1;  // "vt" lines
    for (std::size_t index = 0; index < model.meshes.size(); ++index) {
        const auto& mesh = model.meshes[index];
        const bool has_material = model.material(mesh.material) != nullptr;
        obj.print("g {}\nusemtl {}\n", names.groups[index],
                  has_material ? names.materials[std::size_t(*mesh.material)] : names.materials.back());
        const bool textured = mesh.vertices.uv_layers() > 0;
        for (std::size_t face = 0; face < mesh.faces.size(); ++face, corner += 3) {
            if (textured) {
                obj.print("f {}/{}/{} {}/{}/{} {}/{}/{}\n", corner + 2, texture + 2, corner + 2, corner + 1,
                          texture + 1, corner + 1, corner, texture, corner);
                texture += 3;
            } else {
                obj.print("f {}//{} {}//{} {}//{}\n", corner + 2, corner + 2, corner + 1, corner + 1, corner, corner);
            }
        }
    }
}

void write_material_head(OutputFile& mtl, std::string_view name) {
    mtl.print("newmtl {}\nillum 4\nKd 0.00 0.00 0.00\nKa 0.00 0.00 0.00\nKs 0.50 0.50 0.50\n", name);
}

void write_mtl(const Model& model, const ObjNames& names, OutputFile& mtl) {
    for (std::size_t index = 0; index < model.materials.size(); ++index) {
        const auto& material = model.materials[index];
        write_material_head(mtl, names.materials[index]);
        std::vector<std::string_view> written;
        for (const auto& reference : material.textures) {
            if (reference.name.empty() && reference.hash == 0) continue;
            const auto usage = std::size_t(reference.usage);
            if (usage >= MTL_KEYWORDS.size()) continue;
            // Albedo and Diffuse share a keyword, as do Gloss and Roughness: the first one wins.
            const auto keyword = MTL_KEYWORDS[usage];
            if (std::find(written.begin(), written.end(), keyword) != written.end()) continue;
            written.push_back(keyword);
            mtl.print("{} {}\n", keyword, reference.file_name);
        }
    }
    if (uses_default_material(model)) write_material_head(mtl, names.materials.back());
}

}  // namespace

WriteResult<> save_obj_model(const Model& model, const ModelNames& names, const std::filesystem::path& path) {
    const auto obj_path = with_extension(path, ".obj");
    auto obj = OutputFile::create(obj_path);
    if (!obj) return std::unexpected(WriteError::from_io(obj.error()));
    auto mtl = OutputFile::create(with_extension(path, ".mtl"));
    if (!mtl) return std::unexpected(WriteError::from_io(mtl.error()));
    const ObjNames obj_names{mapped_names(names.meshes, alphanumeric_name),
                             material_names_with_default(names, alphanumeric_name)};
    write_obj(model, obj_names, obj_path, *obj);
    write_mtl(model, obj_names, *mtl);
    // An MTL without its OBJ is of no use: both are in place, or neither has changed.
    if (auto committed = commit_together(*obj, *mtl); !committed) {
        return std::unexpected(WriteError::from_io(committed.error()));
    }
    return {};
}

}  // namespace quarn
