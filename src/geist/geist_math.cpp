/*
 * Implements the quaternion and vector helpers declared in the header, in single precision. The
 * two rotations differ: rotate_matrix folds the division by |q|² into its matrix, so a non-unit q
 * still only rotates, while rotate_direct uses q as given. blend_spherical is defined here and
 * instantiated only for two and four components.
 */
#include "src/geist/geist_math.hpp"

#include <cmath>

namespace ombrel::geist_math {

namespace {

constexpr float SNAP = 1e-18f;

float snap(float c) { return std::fabs(c) <= SNAP ? 0.0f : c; }

}  // namespace

Quaternion multiply(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quaternion conjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

Quaternion inverse(const Quaternion& q) {
    float n = dot(q, q);
    // The negated test sends a not-a-number norm, as well as zero, to the default quaternion.
    if (!(n > 0.0f)) return Quaternion{};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Vector3 rotate_matrix(const Quaternion& q, Vector3 v) {
    float n = dot(q, q);
    // With s = 2/|q|², q = (0,0,0,2) gives n = 4, s = 0.5 and an identity matrix; a zero norm
    // gives s = 0, which also leaves v unchanged.
    float s = n > 0.0f ? 2.0f / n : 0.0f;
    float x = q.x, y = q.y, z = q.z, w = q.w;
    return {(1.0f - s * (y * y + z * z)) * v.x + s * (x * y - w * z) * v.y + s * (x * z + w * y) * v.z,
            s * (x * y + w * z) * v.x + (1.0f - s * (x * x + z * z)) * v.y + s * (y * z - w * x) * v.z,
            s * (x * z - w * y) * v.x + s * (y * z + w * x) * v.y + (1.0f - s * (x * x + y * y)) * v.z};
}

Vector3 rotate_direct(const Quaternion& q, Vector3 v) {
    Vector3 axis{q.x, q.y, q.z};
    // Example: q = (0,0,1,0) and v = (1,0,0) give t = (0,1,0), then v + 2·(−1,0,0) = (−1,0,0), a
    // half turn about z.
    Vector3 t = add(cross(axis, v), scale(v, q.w));
    return add(v, scale(cross(axis, t), 2.0f));
}

Quaternion normalize_floored(const Quaternion& q) {
    float m = std::sqrt(std::fmax(dot(q, q), FLOOR));
    return {q.x / m, q.y / m, q.z / m, q.w / m};
}

Vector3 normalize_floored(Vector3 v) {
    float m = std::sqrt(std::fmax(dot(v, v), FLOOR));
    return {v.x / m, v.y / m, v.z / m};
}

Vector3 snap(Vector3 v) { return {snap(v.x), snap(v.y), snap(v.z)}; }

Quaternion snap(const Quaternion& q) { return {snap(q.x), snap(q.y), snap(q.z), snap(q.w)}; }

}  // namespace ombrel::geist_math

namespace ombrel::geist_math {

template <std::size_t N>
std::array<float, N> blend_spherical(const std::array<float, N>& p, const std::array<float, N>& n, float t) {
    float d = 0.0f;
    for (std::size_t i = 0; i < N; ++i) d += p[i] * n[i];
    float a = std::fabs(d);
    float wp, wn;
    // Near |d| = 1, sin θ approaches zero, so the spherical weights would divide by almost
    // nothing; linear weights are used instead.
    if (a > 0.9995f) {
        wp = 1.0f - t;
        wn = t;
    } else {
        float theta = std::acos(a);
        float sin_theta = std::sin(theta);
        wp = std::sin((1.0f - t) * theta) / sin_theta;
        wn = std::sin(t * theta) / sin_theta;
    }
    // Negating n's weight blends towards −n, which takes the shorter arc when d is negative.
    if (d < 0.0f) wn = -wn;
    std::array<float, N> r{};
    float length_squared = 0.0f;
    for (std::size_t i = 0; i < N; ++i) {
        r[i] = wp * p[i] + wn * n[i];
        length_squared += r[i] * r[i];
    }
    float length = std::sqrt(length_squared);
    if (length > EPSILON) {
        for (float& c : r) c /= length;
    }
    return r;
}

template std::array<float, 2> blend_spherical(const std::array<float, 2>&, const std::array<float, 2>&, float);
template std::array<float, 4> blend_spherical(const std::array<float, 4>&, const std::array<float, 4>&, float);

}  // namespace ombrel::geist_math
