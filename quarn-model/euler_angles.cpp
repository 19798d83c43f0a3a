#include "quarn-model/euler_angles.hpp"

#include <cmath>

namespace quarn {

Vector3 euler_angles(const Quaternion& rotation) {
    const Matrix4x4 m = rotation.to_matrix();
    const float c = std::sqrt(m.at(0, 0) * m.at(0, 0) + m.at(0, 1) * m.at(0, 1));
    // Below this, cos Y is too small for X and Z to be told apart.
    constexpr float gimbal_limit = 0.00016f;
    if (c > gimbal_limit) {
        return {std::atan2(m.at(1, 2), m.at(2, 2)), std::atan2(-m.at(0, 2), c), std::atan2(m.at(0, 1), m.at(0, 0))};
    }
    return {std::atan2(-m.at(2, 1), m.at(1, 1)), std::atan2(-m.at(0, 2), c), 0.0f};
}

}  // namespace quarn
