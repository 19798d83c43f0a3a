// The X, Y, Z Euler angles of a rotation, as the SMD, Maya and FBX skeletons store them.
#pragma once

#include "quarn-model/math.hpp"

namespace quarn {

// Angles in radians of the rotation that turns about X, then Y, then Z (the quaternion's matrix
// equals Rz·Ry·Rx on column vectors); the quaternion need not be of unit length, the zero
// quaternion gives zeros. Near Y = ±90° (the X and Z axes line up) Z is 0 and X takes the turn.
// Computed in single precision.
Vector3 euler_angles(const Quaternion& rotation);

}  // namespace quarn
