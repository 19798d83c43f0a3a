/*
 * Builds the 244 line-list vertices of the ground grid: for each of 61 offsets, one line along Z
 * and one along X.
 */
#include "quarn-viewport/grid.hpp"

namespace quarn {

std::array<GridVertex, 244> grid_vertices() {
    constexpr Vector3 grey{0.7f, 0.7f, 0.7f};
    std::array<GridVertex, 244> vertices;
    std::size_t next = 0;
    for (int step = 0; step <= 60; ++step) {
        // Step 30 gives x = 0, so the two blue lines are the axes through the origin.
        const float x = static_cast<float>(-120 + 4 * step);
        const Vector3 color = step == 30 ? AXIS_BLUE : grey;
        vertices[next++] = {{x, 0.0f, 120.0f}, color};
        vertices[next++] = {{x, 0.0f, -120.0f}, color};
        vertices[next++] = {{120.0f, 0.0f, x}, color};
        vertices[next++] = {{-120.0f, 0.0f, x}, color};
    }
    return vertices;
}

}  // namespace quarn
