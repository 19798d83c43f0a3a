/*
 * Computes the preview camera's eye, its response to drag and wheel input, and the shaders'
 * uniform block. In orbit mode the eye sits at the given distance from the target along the
 * direction set by yaw and pitch. orbit, dolly, wheel and pan change those fields, and
 * camera_uniform turns them into a look-at view and a perspective projection. In image mode it
 * instead maps pixels to clip space and scales the image by the zoom about the viewport centre.
 */
#include "quarn-viewport/camera.hpp"

#include <cmath>

namespace quarn {
namespace {

constexpr float PI = 3.14159265f;
constexpr float EPSILON = 1.1920929e-7f;
constexpr float NEAR = 0.1f;
constexpr float TAN_HALF_FOV = 0.6370703f;  // tan(32.5 degrees): a 65 degree vertical view
constexpr float FOCAL_Y = 1.5696855f;       // 1 / tan(32.5 degrees)
constexpr float THROUGH_TARGET_DISTANCE = 30.0f;

Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 scale(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// Divides only by a length that is not too small; a near-zero vector stays as it is.
Vector3 normal(Vector3 v) {
    const float length = std::sqrt(dot(v, v));
    return length > EPSILON ? scale(v, 1.0f / length) : v;
}

Vector3 orbit_direction(float yaw, float pitch) {
    // A unit vector with pitch measured from +Y: pitch 0 gives (0, 1, 0), and pitch pi/2 with yaw
    // pi/2 gives (1, 0, 0).
    return {std::sin(pitch) * std::sin(yaw), std::cos(pitch), std::sin(pitch) * std::cos(yaw)};
}

Matrix4x4 columns(std::array<float, 16> values) { return {values}; }

Matrix4x4 look_at(Vector3 eye, Vector3 target, float up_sign) {
    // b points from the target to the eye, and r and u complete the basis; the last four elements,
    // -dot(axis, eye), move the eye to the origin.
    const Vector3 b = normal(sub(eye, target));
    const Vector3 r = normal(cross({0.0f, up_sign, 0.0f}, b));
    const Vector3 u = cross(b, r);
    return columns({r.x, u.x, b.x, 0.0f, r.y, u.y, b.y, 0.0f, r.z, u.z, b.z, 0.0f, -dot(r, eye), -dot(u, eye),
                    -dot(b, eye), 1.0f});
}

Matrix4x4 perspective(float aspect, float far_clip) {
    const float f = far_clip;
    const float n = NEAR;
    // The near plane is 0.1 and depth maps to -1..1; with an aspect of 16/9 the x scale is 1 /
    // (1.778 * 0.637), about 0.883.
    return columns({1.0f / (aspect * TAN_HALF_FOV), 0.0f, 0.0f, 0.0f, 0.0f, FOCAL_Y, 0.0f, 0.0f, 0.0f, 0.0f,
                    -(f + n) / (f - n), -1.0f, 0.0f, 0.0f, -2.0f * f * n / (f - n), 0.0f});
}

}  // namespace

Vector3 ViewportCamera::eye() const { return add(target, scale(orbit_direction(yaw, pitch), distance)); }

void ViewportCamera::reset_orbit() {
    if (mode != CameraMode::Orbit) return;
    yaw = DEFAULT_YAW;
    pitch = DEFAULT_PITCH;
    distance = DEFAULT_DISTANCE;
    up_sign = 1.0f;
    target = {};
}

void ViewportCamera::orbit(float dx, float dy) {
    // 200 pixels of drag turn one radian; the yaw direction flips while the view is upside down.
    yaw += up_sign > 0.0f ? dx / 200.0f : -dx / 200.0f;
    pitch += dy / 200.0f;
    // Wraps pitch back into -2 pi to pi: 3.2 becomes 3.2 - 6.283 = -3.083.
    if (pitch > PI) {
        pitch -= 2.0f * PI;
    } else if (pitch < -2.0f * PI) {
        pitch += 2.0f * PI;
    }
    // sin(pitch) is positive in (0, pi) and (-2 pi, -pi); elsewhere the eye has crossed a pole and
    // up flips. -3.083 lies in neither range, so up_sign becomes -1.
    const bool upright = (pitch > 0.0f && pitch < PI) || (pitch > -2.0f * PI && pitch < -PI);
    up_sign = upright ? 1.0f : -1.0f;
}

namespace {

// Passing through the target: the camera jumps past it and the eye stands where it was.
void dolly_limit(ViewportCamera& camera) {
    // Only a distance at or below zero means the eye reached or passed the target.
    if (camera.distance > 0.0f) return;
    camera.distance = THROUGH_TARGET_DISTANCE;
    const Vector3 eye30 = add(camera.target, scale(orbit_direction(camera.yaw, camera.pitch), THROUGH_TARGET_DISTANCE));
    // The target moves 30 units on along the view, so the new eye, 30 units back from it, stands
    // at the old target.
    camera.target = add(camera.target, scale(normal(sub(camera.target, eye30)), THROUGH_TARGET_DISTANCE));
}

}  // namespace

void ViewportCamera::dolly(float dx) {
    distance += 0.5f * dx;
    dolly_limit(*this);
}

void ViewportCamera::wheel(float delta) {
    distance -= 0.5f * delta;
    dolly_limit(*this);
}

void ViewportCamera::pan(float dx, float dy) {
    const Vector3 f = normal(sub(target, eye()));
    const Vector3 s = cross(f, {0.0f, up_sign, 0.0f});  // shrinks as the view turns vertical
    const Vector3 v = cross(f, s);
    // The step grows with distance: at 100, one pixel moves the target 0.1 * 0.01 * 100 = 0.1
    // units times the axis length.
    target = add(target, scale(add(scale(s, 0.1f * dx), scale(v, 0.1f * dy)), 0.01f * distance));
}

CameraUniform camera_uniform(const ViewportCamera& camera, Vector2 size, float far_clip, bool srgb) {
    CameraUniform uniform;
    uniform.target_c[0] = camera.target.x;
    uniform.target_c[1] = camera.target.y;
    uniform.target_c[2] = camera.target.z;
    const float w = size.x;
    const float h = size.y;
    // With row vectors, pixel x 0 and w map to -1 and 1, y 0 and h map to 1 and -1, and depth
    // stays 0.5.
    if (camera.mode == CameraMode::Image) {
        // Pixels, origin top left, y down; the image centred and scaled by the zoom.
        uniform.projection_matrix = columns({2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f / h, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f,
                                             0.0f, -1.0f, 1.0f, 0.5f, 1.0f});
        const float z = camera.zoom;
        // The offset centres the scaled image: an 800-pixel viewport with a 400-pixel image at
        // zoom 1 leaves 200 pixels on each side.
        uniform.view_matrix =
            columns({z, 0.0f, 0.0f, 0.0f, 0.0f, z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     (w - camera.image_size.x * z) / 2.0f, (h - camera.image_size.y * z) / 2.0f, 0.0f, 1.0f});
    } else {
        uniform.projection_matrix = perspective(w / h, far_clip);
        uniform.view_matrix = look_at(camera.eye(), camera.target, camera.up_sign);
    }
    uniform.inverse_view_matrix = uniform.view_matrix.inverse();
    uniform.model_matrix = camera.model_matrix;
    uniform.inverse_model_matrix = camera.model_matrix.inverse();
    uniform.default_shaded = camera.default_shaded;
    uniform.srgb = srgb ? 1 : 0;
    return uniform;
}

}  // namespace quarn
