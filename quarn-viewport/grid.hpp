// The ground grid of the preview: 122 lines in the XZ plane, from -120 to 120 every 4 units, grey
// with the two axes through the origin in blue.
#pragma once

#include <array>

#include "quarn-model/math.hpp"

namespace quarn {

struct GridVertex {
    Vector3 position;
    Vector3 color;
};
static_assert(sizeof(GridVertex) == 24);

inline constexpr Vector3 AXIS_BLUE{0.153f, 0.608f, 0.831f};

// Per x = -120, -116, ..., 120: a line along Z at x and a line along X at z = x.
std::array<GridVertex, 244> grid_vertices();

}  // namespace quarn
