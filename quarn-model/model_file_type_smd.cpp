// Valve SMD reference file: the skeleton as nodes with their local position and X, Y, Z Euler
// angles at time 0, then one triangles block per mesh naming its material on every face. Corners
// are listed c, b, a; only UV layer 0 is written (v flipped); each vertex lists its weights per
// bone. A model without bones gets one root node at the origin, the parent every vertex line
// names. Colours, blend shapes, hair and texture files are not written.
#include <string>

#include "quarn-model/euler_angles.hpp"
#include "quarn-model/export_names.hpp"
#include "quarn-model/model_names.hpp"
#include "quarn-model/model_writers.hpp"
#include "quarn-model/text_file.hpp"
#include "quarn-model/text_numbers.hpp"
#include "quarn-model/writer_rules.hpp"

namespace quarn {
namespace {

// Bone names sit between double quotes: no quote, line break or file-name character inside.
std::string smd_bone_name(std::string_view name) {
    std::string result(trim_white_space(name));
    for (char& c : result) {
        if (std::string_view("\n\r\"*/:<>?\\|").find(c) != std::string_view::npos) c = '_';
    }
    return result;
}

// The node of a model without bones: readers need one for the parent of every vertex line.
constexpr std::string_view ROOT_NODE = "0 \"root\" -1\n";
constexpr std::string_view ROOT_FRAME = "0 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n";

void write_smd(const Model& model, const ModelNames& names, OutputFile& smd) {
    const auto& bones = model.skeleton.bones;
    const auto bone_names = mapped_names(names.bones, smd_bone_name);
    const auto material_names = material_names_with_default(names, alphanumeric_name);
    smd.print("version 1\n// {}\n// {}\nnodes\n", CREDIT_LINES[0], CREDIT_LINES[1]);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        smd.print("{} \"{}\" {}\n", i, bone_names[i], written_parent(bones, i));
    }
    if (bones.empty()) smd.write(ROOT_NODE);
    smd.write("end\nskeleton\ntime 0\n");
    if (bones.empty()) smd.write(ROOT_FRAME);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const auto& p = bones[i].local_position;
        const Vector3 r = euler_angles(bones[i].local_rotation);
        smd.print("{} {} {} {} {} {} {}\n", i, SixDecimals{p.x}, SixDecimals{p.y}, SixDecimals{p.z}, SixDecimals{r.x},
                  SixDecimals{r.y}, SixDecimals{r.z});
    }
    smd.write("end\n");

    for (const auto& mesh : model.meshes) {
        const std::string& material_line =
            model.material(mesh.material) ? material_names[*mesh.material] : material_names.back();
        const auto& vertices = mesh.vertices;
        const bool textured = vertices.uv_layers() > 0;
        smd.write("triangles\n");
        for (const auto& face : mesh.faces) {
            smd.print("{}\n", material_line);
            for (auto vertex : {face[2], face[1], face[0]}) {
                const Vector3 p = vertices.position(vertex), n = vertices.normal(vertex);
                const Vector2 uv = textured ? vertices.uv(vertex, 0) : Vector2{};
                const auto weights = written_weights(vertices, vertex, bones.size());
                smd.print("0 {} {} {} {} {} {} {} {} {}", SixDecimals{p.x}, SixDecimals{p.y}, SixDecimals{p.z},
                          SixDecimals{n.x}, SixDecimals{n.y}, SixDecimals{n.z}, SixDecimals{uv.x},
                          SixDecimals{1.0f - uv.y}, weights.size());
                for (const auto& [bone, weight] : weights) smd.print(" {} {}", bone, SixDecimals{weight});
                smd.write("\n");
            }
        }
        smd.write("end\n");
    }
}

}  // namespace

WriteResult<> save_smd_model(const Model& model, const ModelNames& names, const std::filesystem::path& path) {
    return write_text_file(with_extension(path, ".smd"), [&](OutputFile& smd) { write_smd(model, names, smd); });
}

}  // namespace quarn
