// The quaternion and vector arithmetic every geist opcode, solver and node transform shares.
// Quaternions are (x, y, z, w) with w the scalar part and are never renormalised unless a function
// says so; all arithmetic is single precision, in the order written, so results match bit for bit.
#pragma once

#include <array>
#include <cstddef>

#include "quarn-model/math.hpp"

namespace ombrel::geist_math {

using quarn::Quaternion;
using quarn::Vector3;

// The smallest normal float: the floor under squared lengths before a square root.
inline constexpr float FLOOR = 1.17549435e-38f;
// The float epsilon (2^-23).
inline constexpr float EPSILON = 1.1920929e-7f;

inline Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 scale(Vector3 v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Hamilton product: b is applied first, then a.
Quaternion multiply(const Quaternion& a, const Quaternion& b);
Quaternion conjugate(const Quaternion& q);
// conj(q) / |q|²; the zero quaternion (which has no inverse) gives the identity.
Quaternion inverse(const Quaternion& q);
// v rotated by q made unit, through q's rotation matrix; a zero or not-a-number norm rotates nothing.
Vector3 rotate_matrix(const Quaternion& q, Vector3 v);
// v rotated by q taken as unit as it is: v + 2·(q.xyz × (q.xyz × v + w·v)).
Vector3 rotate_direct(const Quaternion& q, Vector3 v);
// q / sqrt(max(|q|², FLOOR)): a zero quaternion stays zero.
Quaternion normalize_floored(const Quaternion& q);
Vector3 normalize_floored(Vector3 v);
// Components of magnitude at most 1e-18 become 0.
Vector3 snap(Vector3 v);
Quaternion snap(const Quaternion& q);

}  // namespace ombrel::geist_math

namespace ombrel::geist_math {

// Blends p towards n by t the shorter way round (spherically, linearly when they are within
// about 1.8° of each other) and normalises the result unless it is nearly zero. Quaternions blend
// as four components, angles as two.
template <std::size_t N>
std::array<float, N> blend_spherical(const std::array<float, N>& p, const std::array<float, N>& n, float t);

inline std::array<float, 4> components(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion quaternion_of(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

}  // namespace ombrel::geist_math
