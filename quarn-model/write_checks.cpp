/*
 * Checks that every face index falls within its mesh, and chooses the parent a writer writes for a
 * bone.
 */
#include "quarn-model/write_checks.hpp"

#include <fmt/format.h>

namespace quarn {

WriteResult<void> check_faces(const Model& model) {
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const auto& mesh = model.meshes[m];
        const auto count = mesh.vertices.len();
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            for (auto index : mesh.faces[f]) {
                // An index equal to the count is already one past the end. The first bad index
                // stops the check, so the message names only that face.
                if (index >= count) {
                    return std::unexpected(WriteError::invalid_data(
                        fmt::format("face {} of mesh {} names vertex {} of {}", f, m, index, count)));
                }
            }
        }
    }
    return {};
}

std::optional<std::size_t> written_parent(const Skeleton& skeleton, std::size_t bone) {
    const auto parent = skeleton.bones[bone].parent;
    // A negative parent, the bone itself or a later bone gives none. Requiring an earlier bone
    // means every parent chain ends at a root.
    if (parent < 0 || std::size_t(parent) >= bone) return std::nullopt;
    return std::size_t(parent);
}

}  // namespace quarn
