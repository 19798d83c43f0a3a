// ViewportCamera: the preview's view state and the uniform block every preview shader reads. In
// orbit mode the eye circles a target point (models and the empty scene, +Y up); in image mode an
// orthographic pixel view shows one image centred and zoomed. Everything here is plain CPU
// arithmetic: the renderer uploads the uniform that camera_uniform computes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quarn-model/math.hpp"

namespace quarn {

enum class CameraMode : std::uint8_t { Orbit = 0, Image = 1 };

// The gpu_preview uniform block in its std140 layout. Each matrix holds four columns in element
// order, which is the element order of the row-vector Matrix4x4 it comes from.
struct CameraUniform {
    float target_c[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // xyz; w pads
    Matrix4x4 view_matrix;
    Matrix4x4 inverse_view_matrix;
    Matrix4x4 projection_matrix;
    Matrix4x4 model_matrix;
    Matrix4x4 inverse_model_matrix;
    std::uint32_t default_shaded = 0;
    std::uint32_t srgb = 0;
    std::uint32_t padding[2] = {0, 0};
};
static_assert(sizeof(CameraUniform) == 352);
static_assert(offsetof(CameraUniform, view_matrix) == 16);
static_assert(offsetof(CameraUniform, model_matrix) == 208);
static_assert(offsetof(CameraUniform, default_shaded) == 336);

inline constexpr float DEFAULT_YAW = 1.5707964f;    // pi / 2
inline constexpr float DEFAULT_PITCH = 1.4137167f;  // 0.45 pi
inline constexpr float DEFAULT_DISTANCE = 100.0f;

struct ViewportCamera {
    CameraMode mode = CameraMode::Orbit;
    Vector2 image_size;           // pixels of the shown image; (0, 0) when it failed or is missing
    float zoom = 1.0f;            // image zoom, 1 = 100 %
    float yaw = DEFAULT_YAW;      // about +Y
    float pitch = DEFAULT_PITCH;  // from +Y; 0 looks straight down
    float distance = DEFAULT_DISTANCE;
    float up_sign = 1.0f;
    Vector3 target;
    Matrix4x4 model_matrix;  // set by the model preview from the model's up axis
    std::uint32_t default_shaded = 0;

    // Where the eye stands in orbit mode.
    Vector3 eye() const;

    // Back to the default orbit around the origin (orbit mode only).
    void reset_orbit();

    // Drag actions; dx, dy are the previous cursor position minus the current one, in pixels.
    void orbit(float dx, float dy);
    void dolly(float dx);
    void pan(float dx, float dy);
    // Orbit-mode wheel: half a unit closer per notch.
    void wheel(float delta);
};

// The uniform for a viewport of `size` pixels: projection, view and their inverses from the
// camera (perspective with the far plane `far_clip` in orbit mode, pixels in image mode), the
// model matrix and its inverse, the shading flag and `srgb`.
CameraUniform camera_uniform(const ViewportCamera& camera, Vector2 size, float far_clip, bool srgb);

}  // namespace quarn
