// What every model writer does with parts of a model that do not fit together, so that no writer
// indexes past its data and every format treats the same model alike:
//   - a face naming a vertex past its mesh's buffer: the model is refused before any file exists;
//   - a bone whose parent is not an earlier bone: written as a root;
//   - a weight slot naming a bone the skeleton does not have: left out;
//   - a material index past the material list: no material (Model::material).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quarn-model/model.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

// invalid_data naming the first mesh and face with a vertex index past the mesh's vertices.
WriteResult<> check_faces(const Model& model);

// The bone's parent index as written: the stored one when it names an earlier bone, else -1.
std::int32_t written_parent(std::span<const Bone> bones, std::size_t bone);

// The vertex's weights summed per bone in ascending bone order, without bones past `bone_count`.
std::vector<VertexWeight> written_weights(const VertexBuffer& vertices, std::uint64_t vertex, std::uint64_t bone_count);

}  // namespace quarn
