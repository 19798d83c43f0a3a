// What every model writer does with the indices of a model, which readers of damaged data may
// leave out of range: a writer never indexes past its data. Faces out of range fail the save
// before any file is made; the other indices are left out where they are met (a weight slot of a
// bone outside the skeleton, a blend-shape entry past the vertices), a material past the list is
// no material (Model::material), and a bad parent makes a root.
#pragma once

#include <cstddef>
#include <optional>

#include "quarn-model/model.hpp"
#include "quarn-utils/write_error.hpp"

namespace quarn {

// Invalid data when a face of a mesh names a vertex at or past the mesh's vertex count.
WriteResult<void> check_faces(const Model& model);

// The parent a writer writes for bone `bone`: the stored one when it is an earlier bone,
// otherwise none (the bone is written as a root).
std::optional<std::size_t> written_parent(const Skeleton& skeleton, std::size_t bone);

}  // namespace quarn
