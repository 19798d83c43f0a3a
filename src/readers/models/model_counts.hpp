// What the catalogue shows of a model before it is read: its mesh and bone counts, taken from the
// first fields of the resource by the count reader of its kind.
#pragma once

#include <cstdint>

namespace ombrel {

struct ModelCounts {
    std::uint32_t mesh_count = 0;
    std::uint16_t bone_count = 0;
};

}  // namespace ombrel
