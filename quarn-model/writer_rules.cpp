/*
 * Applies the shared writer rules. Face indices are checked before writing, a bone's parent is
 * kept only when it is an earlier bone, and weights of bones outside the skeleton are dropped.
 */
#include "quarn-model/writer_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quarn {

WriteResult<> check_faces(const Model& model) {
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const auto& mesh = model.meshes[m];
        const auto count = mesh.vertices.len();
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            for (auto index : mesh.faces[f]) {
                if (index >= count) {
                    return std::unexpected(WriteError::invalid_data(
                        fmt::format("mesh {} face {} names vertex {} of {}", m, f, index, count)));
                }
            }
        }
    }
    return {};
}

std::int32_t written_parent(std::span<const Bone> bones, std::size_t bone) {
    const auto parent = bones[bone].parent;
    // Bone 3 with a stored parent of 5 or 3 is written with -1, while a stored parent of 1 is kept
    // as 1.
    return parent >= 0 && std::size_t(parent) < bone ? parent : -1;
}

std::vector<VertexWeight> written_weights(const VertexBuffer& vertices, std::uint64_t vertex,
                                          std::uint64_t bone_count) {
    // With bone_count 2 and summed weights for bones 0, 1 and 4, find_if stops at bone 4 and the
    // erase leaves bones 0 and 1.
    auto weights = vertices.vertex_weights(vertex);
    // Sorted by bone: the missing bones are the tail.
    weights.erase(std::find_if(weights.begin(), weights.end(),
                               [bone_count](const VertexWeight& w) { return w.bone >= bone_count; }),
                  weights.end());
    return weights;
}

}  // namespace quarn
