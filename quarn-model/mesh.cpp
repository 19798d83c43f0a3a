/*
 * Checks every vertex index a mesh holds against its vertex count.
 */
#include "quarn-model/mesh.hpp"

namespace quarn {

bool Mesh::indices_in_range() const {
    auto count = vertices.len();
    for (const auto& face : faces) {
        for (auto index : face) {
            if (index >= count) return false;
        }
    }
    for (const auto& shape : blend_shapes) {
        // Offsets are keyed in ascending order, so the last key is the largest one.
        if (!shape.offsets.empty() && shape.offsets.rbegin()->first >= count) return false;
    }
    return true;
}

}  // namespace quarn
