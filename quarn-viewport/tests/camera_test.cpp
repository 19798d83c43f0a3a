// The orbit and image cameras and their uniform, without a GPU.
#include "quarn-viewport/camera.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace quarn {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

// Column-vector product of a matrix stored as four columns: what the shader computes.
std::array<float, 4> apply(const Matrix4x4& columns, std::array<float, 4> v) {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) out[row] += columns.m[4 * column + row] * v[column];
    }
    return out;
}

void expect_near(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(ViewportCamera, DefaultOrbitLooksAtTheOriginAlongMinusX) {
    const ViewportCamera camera;
    expect_near(camera.eye(), {98.769f, 15.643f, 0.0f});
    const CameraUniform uniform = camera_uniform(camera, {200.0f, 100.0f}, 10000.0f, false);
    // The target lies straight ahead, 100 units away; +Y stays up on screen.
    const auto target = apply(uniform.view_matrix, {0, 0, 0, 1});
    EXPECT_NEAR(target[0], 0.0f, 1e-4f);
    EXPECT_NEAR(target[1], 0.0f, 1e-4f);
    EXPECT_NEAR(target[2], -100.0f, 1e-3f);
    const auto up = apply(uniform.view_matrix, {0, 1, 0, 0});
    EXPECT_GT(up[1], 0.9f);
    // The light of the mesh shader sits at the eye: the fourth column of the inverse view.
    expect_near(
        {uniform.inverse_view_matrix.m[12], uniform.inverse_view_matrix.m[13], uniform.inverse_view_matrix.m[14]},
        camera.eye());
    const float a = 2.0f, n = 0.1f, f = 10000.0f;
    const Matrix4x4& p = uniform.projection_matrix;
    EXPECT_FLOAT_EQ(p.m[0], 1.0f / (a * 0.6370703f));
    EXPECT_FLOAT_EQ(p.m[5], 1.5696855f);
    EXPECT_FLOAT_EQ(p.m[10], -(f + n) / (f - n));
    EXPECT_FLOAT_EQ(p.m[11], -1.0f);
    EXPECT_FLOAT_EQ(p.m[14], -2.0f * f * n / (f - n));
    EXPECT_EQ(p.m[15], 0.0f);
    EXPECT_EQ(uniform.model_matrix, Matrix4x4::identity());
    EXPECT_EQ(uniform.srgb, 0u);
}

TEST(ViewportCamera, ImageViewMapsPixelsTopLeftFirst) {
    ViewportCamera camera;
    camera.mode = CameraMode::Image;
    camera.image_size = {100.0f, 50.0f};
    camera.zoom = 0.5f;
    const CameraUniform uniform = camera_uniform(camera, {200.0f, 100.0f}, 10000.0f, true);
    const auto clip = [&](float x, float y) {
        return apply(uniform.projection_matrix, apply(uniform.view_matrix, {x, y, 0, 1}));
    };
    // A 50 x 25 image centred in 200 x 100: its top left at pixel (75, 37.5).
    const auto top_left = clip(0, 0);
    EXPECT_NEAR(top_left[0], 75.0f / 100.0f - 1.0f, 1e-6f);
    EXPECT_NEAR(top_left[1], 1.0f - 37.5f / 50.0f, 1e-6f);
    EXPECT_NEAR(top_left[2], 0.5f, 1e-6f);
    const auto bottom_right = clip(100, 50);
    EXPECT_NEAR(bottom_right[0], 125.0f / 100.0f - 1.0f, 1e-6f);
    EXPECT_NEAR(bottom_right[1], 1.0f - 62.5f / 50.0f, 1e-6f);
    EXPECT_EQ(uniform.srgb, 1u);
    // The image view is singular; its inverse is never read but must not stop anything.
    EXPECT_FALSE(std::isfinite(uniform.inverse_view_matrix.m[10]));
}

TEST(ViewportCamera, OrbitTurnsByTheUpSignAndWrapsThePitch) {
    struct Case {
        float pitch, up_sign, dx, dy;
        float yaw_change, pitch_after, up_sign_after;
    };
    const Case cases[] = {
        // 200 pixels to the right (dx -200) turns by -1 radian, mirrored when upside down.
        {1.0f, 1.0f, -200.0f, 0.0f, -1.0f, 1.0f, 1.0f},
        {-2.0f * PI + 1.0f, -1.0f, -200.0f, 0.0f, 1.0f, -2.0f * PI + 1.0f, 1.0f},
        // Above pi the pitch wraps by -2 pi and the camera turns upside down.
        {PI - 0.1f, 1.0f, 0.0f, 40.0f, 0.0f, PI + 0.1f - 2.0f * PI, -1.0f},
        // Exactly 0 counts as upside down.
        {0.1f, 1.0f, 0.0f, -20.0f, 0.0f, 0.0f, -1.0f},
        {-1.0f, 1.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f},
        {-PI - 0.5f, 1.0f, 0.0f, 0.0f, 0.0f, -PI - 0.5f, 1.0f},
        // Below -2 pi it wraps up by 2 pi.
        {-2.0f * PI + 0.05f, 1.0f, 0.0f, -20.0f, 0.0f, 0.05f - 0.1f, -1.0f},
    };
    for (const Case& c : cases) {
        ViewportCamera camera;
        camera.pitch = c.pitch;
        camera.up_sign = c.up_sign;
        camera.orbit(c.dx, c.dy);
        EXPECT_NEAR(camera.yaw - DEFAULT_YAW, c.yaw_change, 1e-5f) << c.pitch << " " << c.dy;
        EXPECT_NEAR(camera.pitch, c.pitch_after, 1e-5f) << c.pitch << " " << c.dy;
        EXPECT_EQ(camera.up_sign, c.up_sign_after) << c.pitch << " " << c.dy;
    }
}

TEST(ViewportCamera, WheelAndDollyPassThroughTheTarget) {
    ViewportCamera camera;
    camera.wheel(1.0f);
    EXPECT_FLOAT_EQ(camera.distance, 99.5f);
    camera.dolly(-9.0f);
    EXPECT_FLOAT_EQ(camera.distance, 95.0f);

    ViewportCamera close;
    close.distance = 0.3f;
    const Vector3 old_target = close.target;
    close.wheel(1.0f);
    EXPECT_FLOAT_EQ(close.distance, 30.0f);
    // The eye now stands where the target was, looking the same way.
    expect_near(close.eye(), old_target);
    expect_near(close.target, {-29.631f, -4.693f, 0.0f});
}

TEST(ViewportCamera, PanMovesTheTargetAcrossTheView) {
    ViewportCamera camera;  // looks along -X with +Y up
    camera.pan(100.0f, 0.0f);
    // s = f x up points along -Z here: dragging right (dx > 0 is a move to the left) pans
    // the target by 0.1 * 100 * 0.01 * 100 = 10 units times |s|.
    const float s_length = std::sin(DEFAULT_PITCH);
    EXPECT_NEAR(camera.target.x, 0.0f, 1e-4f);
    EXPECT_NEAR(camera.target.y, 0.0f, 1e-4f);
    EXPECT_NEAR(camera.target.z, -10.0f * s_length, 1e-3f);

    ViewportCamera vertical;
    vertical.pan(0.0f, 100.0f);
    EXPECT_NEAR(vertical.target.z, 0.0f, 1e-4f);
    EXPECT_LT(vertical.target.y, -9.0f);  // v = f x s points down here
}

TEST(ViewportCamera, ResetOnlyInOrbitMode) {
    ViewportCamera camera;
    camera.orbit(50.0f, 50.0f);
    camera.wheel(10.0f);
    camera.mode = CameraMode::Image;
    camera.reset_orbit();
    EXPECT_NE(camera.distance, DEFAULT_DISTANCE);
    camera.mode = CameraMode::Orbit;
    camera.reset_orbit();
    EXPECT_EQ(camera.yaw, DEFAULT_YAW);
    EXPECT_EQ(camera.pitch, DEFAULT_PITCH);
    EXPECT_EQ(camera.distance, DEFAULT_DISTANCE);
    EXPECT_EQ(camera.up_sign, 1.0f);
}

}  // namespace
}  // namespace quarn
