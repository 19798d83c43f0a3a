// Frames of the renderer on the GPU, checked by sampled pixels and counts of coloured pixels.
#include "quarn-viewport/viewport_renderer.hpp"

#include <gtest/gtest.h>

#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "quarn-viewport/viewport.hpp"

namespace quarn {
namespace {

using ViewportRendererTest = testing::GpuTest;
namespace vm = viewport_message;

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The renderer's 0.066 clear colour becomes this byte value: 0.066 × 255 ≈ 16.8, which rounds to
// 17.
constexpr Rgba BACKGROUND{17, 17, 17, 255};

// Pixels are row-major with 4 bytes each; x and y must lie inside the frame.
Rgba pixel(const ViewportFrame& frame, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = frame.pixels.data() + (std::size_t{y} * frame.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Both tests require a channel above 60, so the background's 17 never counts as grey or blue.
bool is_grey(Rgba p) { return p.r == p.g && p.g == p.b && p.r > 60; }
bool is_blue(Rgba p) { return p.b > p.g && p.g > p.r && p.b > 60; }

struct Counts {
    int background = 0, grey = 0, blue = 0, other = 0;
};

// Counts rows first up to but not including last. Each pixel goes to the first class it matches,
// with the background checked first.
Counts count_rows(const ViewportFrame& frame, std::uint32_t first, std::uint32_t last) {
    Counts counts;
    for (std::uint32_t y = first; y < last; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const Rgba p = pixel(frame, x, y);
            if (p == BACKGROUND)
                ++counts.background;
            else if (is_grey(p))
                ++counts.grey;
            else if (is_blue(p))
                ++counts.blue;
            else
                ++counts.other;
        }
    }
    return counts;
}

Viewport make_viewport(float width, float height) {
    auto viewport = Viewport::create();
    EXPECT_TRUE(viewport.has_value()) << viewport.error().message;
    // Sends a Resize at the origin with a far plane of 10000 under the Maya scheme, so the render
    // targets take the requested size.
    viewport->handle_input(vm::Resize{0.0f, 0.0f, width, height}, 10000.0f, PreviewControls::Maya);
    return std::move(viewport.value());
}

TEST_F(ViewportRendererTest, GridLiesBelowTheHorizonWithBlueAxes) {
    Viewport viewport = make_viewport(160.0f, 100.0f);
    const ViewportFrame frame = viewport.renderer.render();
    ASSERT_EQ(frame.width, 160u);
    ASSERT_EQ(frame.height, 100u);
    ASSERT_EQ(frame.pixels.size(), 160u * 100u * 4u);
    // The eye is 15.6 units above the grid looking at its centre: the upper part of the picture
    // is sky, the lines fill the lower part, and the X axis runs up the middle column.
    const Counts sky = count_rows(frame, 0, 30);
    EXPECT_EQ(sky.background, 160 * 30);
    const Counts ground = count_rows(frame, 50, 100);
    EXPECT_GT(ground.grey, 400);
    EXPECT_GT(ground.blue, 50);
    // Either of the two centre columns is accepted, because the axis line can fall on either side
    // of x = 80.
    EXPECT_TRUE(is_blue(pixel(frame, 80, 90)) || is_blue(pixel(frame, 79, 90)));
    EXPECT_EQ(pixel(frame, 0, 0), BACKGROUND);
}

TEST_F(ViewportRendererTest, GridOffLeavesTheBackgroundOnly) {
    // The width of 65 needs padded rows (260 bytes held in 512), so the un-padding path runs here
    // as well.
    Viewport viewport = make_viewport(65.0f, 40.0f);
    viewport.handle_input(vm::ToggleGrid{}, 10000.0f, PreviewControls::Maya);
    const ViewportFrame frame = viewport.renderer.render();
    ASSERT_EQ(frame.width, 65u);
    const Counts all = count_rows(frame, 0, frame.height);
    EXPECT_EQ(all.background, 65 * 40);
}

TEST_F(ViewportRendererTest, TargetsFollowTheSize) {
    Viewport viewport = make_viewport(64.0f, 8.0f);
    struct Case {
        float width, height;
        std::uint32_t frame_width, frame_height;
    };
    // A size of 0 and one of -5 both give 1 pixel, and 65.9 and 3.2 are truncated to 65 and 3.
    const Case cases[] = {{64.0f, 8.0f, 64, 8}, {0.0f, 0.0f, 1, 1}, {65.9f, 3.2f, 65, 3}, {-5.0f, 300.0f, 1, 300}};
    for (const Case& c : cases) {
        viewport.handle_input(vm::Resize{1.0f, 2.0f, c.width, c.height}, 10000.0f, PreviewControls::Maya);
        const ViewportFrame frame = viewport.renderer.render();
        EXPECT_EQ(frame.width, c.frame_width);
        EXPECT_EQ(frame.height, c.frame_height);
        EXPECT_EQ(frame.pixels.size(), std::size_t{c.frame_width} * c.frame_height * 4);
        EXPECT_EQ(viewport.bounds.width, c.width);  // the bounds keep what was sent
    }
}

// Timeline: creation marks the viewport dirty at start, and the resize moves that to +1. A frame
// requested at start is older than +1 and leaves it dirty. A frame requested at +1 is not older
// and clears it.
TEST_F(ViewportRendererTest, DirtyUntilAFrameRequestedAfterTheLastInput) {
    const ViewportTime start{};
    auto created = Viewport::create(start);
    ASSERT_TRUE(created.has_value());
    Viewport& viewport = *created;
    using std::chrono::seconds;
    const auto controls = PreviewControls::Maya;
    viewport.handle_input(vm::Resize{0, 0, 32, 32}, 10000.0f, controls, start + seconds(1));
    viewport.handle_input(vm::FrameReady{nullptr, start}, 10000.0f, controls, start + seconds(2));
    EXPECT_TRUE(viewport.dirty_since.has_value());  // requested before the resize
    auto frame = std::make_shared<const ViewportFrame>(viewport.renderer.render());
    viewport.handle_input(vm::FrameReady{frame, start + seconds(1)}, 10000.0f, controls, start + seconds(3));
    EXPECT_FALSE(viewport.dirty_since.has_value());
    EXPECT_EQ(viewport.frame, frame);
    // A drag the scheme ignores changes nothing; one it takes orbits and marks the viewport.
    viewport.handle_input(vm::Drag{MouseButton::Left, 10.0f, 0.0f, 0}, 10000.0f, controls, start + seconds(4));
    EXPECT_FALSE(viewport.dirty_since.has_value());
    viewport.handle_input(vm::Drag{MouseButton::Left, 10.0f, 0.0f, ALT}, 10000.0f, controls, start + seconds(5));
    EXPECT_EQ(viewport.dirty_since, start + seconds(5));
    EXPECT_FLOAT_EQ(viewport.renderer.camera.yaw, DEFAULT_YAW + 0.05f);
    // The content is empty, so the expected uniform is built with sRGB off.
    EXPECT_EQ(viewport.renderer.uniform().view_matrix,
              camera_uniform(viewport.renderer.camera, {32, 32}, 10000.0f, false).view_matrix);
}

TEST_F(ViewportRendererTest, TogglesAndResetApply) {
    Viewport viewport = make_viewport(16.0f, 16.0f);
    const auto apply = [&](const ViewportMessage& message) {
        viewport.handle_input(message, 10000.0f, PreviewControls::Blender);
    };
    apply(vm::ToggleBones{});
    apply(vm::ToggleWireframe{});
    apply(vm::ToggleShaded{});
    EXPECT_FALSE(viewport.renderer.show_bones);
    EXPECT_EQ(viewport.renderer.wireframe, 1);
    // A single ToggleShaded turns default_shaded from its starting value to 1.
    EXPECT_EQ(viewport.renderer.uniform().default_shaded, 1u);
    // Under Blender, Shift with the middle button pans, so only the wheel step changes the
    // distance.
    apply(vm::Drag{MouseButton::Middle, 5.0f, 5.0f, SHIFT});
    apply(vm::Wheel{4.0f});
    EXPECT_FLOAT_EQ(viewport.renderer.camera.distance, 98.0f);
    apply(vm::ResetView{});
    EXPECT_EQ(viewport.renderer.camera.target, Vector3{});
    EXPECT_EQ(viewport.renderer.camera.distance, DEFAULT_DISTANCE);
    // A far clip change alone rebuilds the projection.
    viewport.handle_input(vm::Resize{0, 0, 16, 16}, 50000.0f, PreviewControls::Maya);
    EXPECT_EQ(viewport.renderer.far_clip(), 50000.0f);
    EXPECT_NEAR(viewport.renderer.uniform().projection_matrix.m[10], -1.0f, 1e-5f);
}

}  // namespace
}  // namespace quarn
