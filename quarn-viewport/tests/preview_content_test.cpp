// Images, image sets and models drawn on the GPU, checked by sampled pixels; hostile content must
// neither crash nor draw a validation message.
#include <gtest/gtest.h>

#include <cstring>

#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "quarn-viewport/viewport.hpp"

namespace quarn {
namespace {

namespace vm = viewport_message;

// Signed ints, so near() can subtract channels without wrapping.
struct Rgba {
    int r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// The colour the tests expect wherever nothing is drawn.
constexpr Rgba BACKGROUND{17, 17, 17, 255};

class PreviewContentTest : public testing::GpuTest {
protected:
    // Each test gets a fresh viewport sized so the tests' pixel coordinates run from 0 to 63.
    void SetUp() override {
        GpuTest::SetUp();
        auto created = Viewport::create();
        ASSERT_TRUE(created.has_value()) << created.error().message;
        viewport_.emplace(std::move(*created));
        input(vm::Resize{0, 0, 64, 64});
    }

    // Every message goes through with the same fixed extra arguments, so tests differ only in the
    // messages they send.
    void input(const ViewportMessage& message) { viewport_->handle_input(message, 10000.0f, PreviewControls::Maya); }
    ViewportRenderer& renderer() { return viewport_->renderer; }

    // Renders on the first read and caches the frame; later reads sample that same frame until
    // redraw() drops it. Pixels are four bytes each in rows of width pixels, so (20, 20) at width
    // 64 starts at byte (20 * 64 + 20) * 4 = 5200.
    Rgba at(std::uint32_t x, std::uint32_t y) {
        if (!frame_) frame_ = renderer().render();
        const std::uint8_t* p = frame_->pixels.data() + (std::size_t{y} * frame_->width + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    void redraw() { frame_.reset(); }

    std::optional<Viewport> viewport_;
    std::optional<ViewportFrame> frame_;
};

// Repeats the texel bytes in order over the whole frame; for a block format the given bytes form
// one block, repeated.
Image solid_image(ImageFormat format, std::uint32_t side, std::vector<std::uint8_t> texel) {
    // Dereferenced unchecked: test inputs are expected to create.
    Image image = *Image::create(format, side, side, 1);
    auto frame = *image.create_frame();
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = texel[i % texel.size()];
    return image;
}

// 32 x 32, quadrants red, green (top right), blue (bottom left) and transparent white.
Image quadrant_image() {
    Image image = *Image::create(ImageFormat::R8G8B8A8Unorm, 32, 32, 1);
    auto frame = *image.create_frame();
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            // Rows from 16 on add 2 and columns from 16 on add 1, so (20, 5) is quadrant 1, green.
            const int quadrant = (y >= 16) * 2 + (x >= 16);
            const std::uint8_t colors[4][4] = {
                {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 0}};
            std::memcpy(&frame[(y * 32 + x) * 4], colors[quadrant], 4);
        }
    }
    return image;
}

// Allows 2 per channel of rounding from filtering or format conversion.
bool near(Rgba a, Rgba b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// The alpha of 0 at (44, 44) comes through unchanged, not blended with the background or forced to
// 255.
TEST_F(PreviewContentTest, ImageIsTheRightWayUpAndKeepsItsAlpha) {
    ASSERT_TRUE(renderer().set_image("quadrants", quadrant_image()));
    EXPECT_EQ(renderer().image_zoom, 100u);
    EXPECT_EQ(renderer().content_name(), std::optional<std::string>("quadrants"));
    // A 32 x 32 image centred in 64 x 64 covers pixels 16 to 47; no grid behind it.
    EXPECT_EQ(at(20, 20), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(44, 20), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(20, 44), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(44, 44), (Rgba{255, 255, 255, 0}));
    EXPECT_EQ(at(4, 4), BACKGROUND);
    EXPECT_EQ(at(60, 60), BACKGROUND);
}

TEST_F(PreviewContentTest, FormatsShowTheirStoredValues) {
    struct Case {
        const char* name;
        Image image;
        Rgba expected;
    };
    // BC1 blocks of one colour: both end points 0xF800 (red), every index 0.
    const std::vector<std::uint8_t> red_block{0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    Case cases[] = {
        {"one channel as grey", solid_image(ImageFormat::R8Unorm, 32, {200}), {200, 200, 200, 255}},
        {"BC4 as grey", solid_image(ImageFormat::Bc4Unorm, 32, {100, 100, 0, 0, 0, 0, 0, 0}), {100, 100, 100, 255}},
        {"sRGB unchanged", solid_image(ImageFormat::R8G8B8A8UnormSrgb, 32, {128, 64, 32, 255}), {128, 64, 32, 255}},
        {"BC1", solid_image(ImageFormat::Bc1Unorm, 32, red_block), {255, 0, 0, 255}},
        {"BGRA", solid_image(ImageFormat::B8G8R8A8Unorm, 32, {10, 20, 30, 255}), {30, 20, 10, 255}},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(renderer().set_image(c.name, std::move(c.image))) << c.name;
        redraw();
        // Each case replaces the image and drops the cached frame before sampling the centre
        // pixel.
        EXPECT_TRUE(near(at(32, 32), c.expected)) << c.name << " " << at(32, 32);
    }
}

TEST_F(PreviewContentTest, RefusedImagesLeaveThePreviousOneAndDrawNothingNew) {
    ASSERT_TRUE(renderer().set_image("red", solid_image(ImageFormat::R8G8B8A8Unorm, 8, {255, 0, 0, 255})));
    // An 8 x 8 RGBA8 top level needs 256 bytes, so 100 bytes is short.
    Image short_frame = solid_image(ImageFormat::R8G8B8A8Unorm, 8, {1});
    short_frame.frames[0].resize(100);
    Image no_frame = *Image::create(ImageFormat::R8G8B8A8Unorm, 8, 8, 1);
    Image huge = *Image::create(ImageFormat::R8G8B8A8Unorm, 1u << 20, 4, 1);
    // Its 16-byte frame is short as well, yet NotSupported is expected because the side check
    // comes first.
    huge.frames.emplace_back(16);
    struct Case {
        const char* name;
        Image image;
        PreviewError error;
    };
    Case cases[] = {
        {"R8_UINT", solid_image(ImageFormat::R8Uint, 8, {1}), PreviewError::NotSupported},
        {"depth", solid_image(ImageFormat::D32Float, 8, {0}), PreviewError::NotSupported},
        {"typeless 32-bit", solid_image(ImageFormat::R32Typeless, 8, {0}), PreviewError::NotSupported},
        {"24-bit", solid_image(ImageFormat::R8G8B8, 8, {0}), PreviewError::NotSupported},
        {"no frame", std::move(no_frame), PreviewError::NoImageData},
        {"short frame", std::move(short_frame), PreviewError::NoImageData},
        {"beyond the device", std::move(huge), PreviewError::NotSupported},
    };
    for (Case& c : cases) {
        // Each refusal returns its error and leaves the content unchanged.
        EXPECT_EQ(renderer().set_image(c.name, std::move(c.image)), std::unexpected(c.error)) << c.name;
    }
    EXPECT_EQ(renderer().content_name(), std::optional<std::string>("red"));
    // The frame is rendered only after all the refusals, and it still shows the red image.
    EXPECT_EQ(at(32, 32), (Rgba{255, 0, 0, 255}));
}

TEST_F(PreviewContentTest, ImageSetCyclesInOrderAndShowsNothingForAFailedEntry) {
    std::vector<std::pair<std::uint32_t, Image>> images;
    images.emplace_back(3, solid_image(ImageFormat::R8G8B8A8Unorm, 16, {0, 0, 255, 255}));
    images.emplace_back(0, solid_image(ImageFormat::R8Uint, 16, {1}));
    images.emplace_back(0, solid_image(ImageFormat::R8G8B8A8Unorm, 128, {0, 255, 0, 255}));
    // Ordering puts usage 0 first with the uploaded 128-pixel image ahead of the refused R8Uint
    // one, and usage 3 last.
    renderer().set_image_set("material", std::move(images));
    const auto& set = std::get<viewport_content::ImageSet>(renderer().content());
    ASSERT_EQ(set.entries.size(), 3u);
    EXPECT_EQ(set.entries[1].source_format, 62u);
    EXPECT_FALSE(set.entries[1].image.uploaded());
    // A 128-pixel image in a 64-pixel view fits at 64 / 128, that is 50 percent.
    EXPECT_EQ(renderer().image_zoom, 50u);  // 128 pixels into 64
    EXPECT_EQ(at(32, 32), (Rgba{0, 255, 0, 255}));

    input(vm::CycleImage{});
    redraw();
    // The failed entry has no size, so its fit zoom falls back to 100 and nothing is drawn.
    EXPECT_EQ(renderer().image_zoom, 100u);
    EXPECT_EQ(at(32, 32), BACKGROUND);
    input(vm::CycleImage{});
    redraw();
    EXPECT_EQ(at(32, 32), (Rgba{0, 0, 255, 255}));
    input(vm::CycleImage{});
    // The third cycle wraps from the last entry back to the first.
    EXPECT_EQ(std::get<viewport_content::ImageSet>(renderer().content()).index, 0u);

    // Wheel zoom in image mode: 3 percent a notch, 0 to 200.
    for (int i = 0; i < 40; ++i) input(vm::Wheel{-1.0f});
    EXPECT_EQ(renderer().image_zoom, 0u);
    for (int i = 0; i < 80; ++i) input(vm::Wheel{1.0f});
    EXPECT_EQ(renderer().image_zoom, 200u);

    renderer().set_image_set("empty", {});
    redraw();
    // An empty set resets the zoom to 100 and draws only background.
    EXPECT_EQ(renderer().image_zoom, 100u);
    EXPECT_EQ(at(32, 32), BACKGROUND);
}

// A 40 x 40 square in the plane x = 0 facing the default camera (+X), up axis Y; clockwise on
// screen unless `reversed`. Screen right is -Z.
Mesh facing_quad(bool reversed, std::optional<std::uint64_t> material) {
    Mesh mesh;
    mesh.vertices = VertexBuffer(0, 1, 0);
    mesh.material = material;
    // Seen from +X with +Y up and -Z to the right, the corners run top left, top right, bottom
    // right, bottom left, with UVs to match, so the texture appears upright.
    const Vector3 corners[4] = {{0, 20, 20}, {0, 20, -20}, {0, -20, -20}, {0, -20, 20}};
    const Vector2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t v = mesh.vertices.push();
        mesh.vertices.set_position(v, corners[i]);
        mesh.vertices.set_normal(v, {1, 0, 0});
        mesh.vertices.set_uv(v, 0, uvs[i]);
    }
    // The reversed winding makes the quad face away from the camera.
    mesh.faces = reversed ? FaceBuffer{{0, 2, 1}, {0, 3, 2}} : FaceBuffer{{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

// The model has one default material; material 0 uses it, and nullopt leaves the mesh with none.
Model quad_model(bool reversed, std::optional<std::uint64_t> material = 0) {
    Model model;
    model.up_axis = UpAxis::Y;
    model.materials.resize(1);
    model.meshes.push_back(facing_quad(reversed, material));
    return model;
}

bool dominant(Rgba p, int channel) {
    const int values[3] = {p.r, p.g, p.b};
    for (int i = 0; i < 3; ++i) {
        // Each other channel must be under half the chosen one: (180, 80, 70) counts as red, (180,
        // 95, 0) does not.
        if (i != channel && values[i] * 2 > values[channel]) return false;
    }
    return values[channel] > 100;
}

TEST_F(PreviewContentTest, TexturedModelIsLitFromTheCameraAndCullsBackFaces) {
    // Toggles the grid so pixels outside the quad show plain background.
    input(vm::ToggleGrid{});
    std::vector<std::optional<Image>> images;
    images.emplace_back(quadrant_image());
    ASSERT_TRUE(renderer().set_model("quad", quad_model(false), std::move(images)));
    // Loading a model switches the camera to orbit mode.
    EXPECT_EQ(renderer().camera.mode, CameraMode::Orbit);
    // The quad fills the middle of the view, its texture the right way up.
    EXPECT_TRUE(dominant(at(26, 26), 0)) << at(26, 26);
    EXPECT_TRUE(dominant(at(38, 26), 1)) << at(38, 26);
    EXPECT_TRUE(dominant(at(26, 38), 2)) << at(26, 38);
    EXPECT_EQ(at(32, 2), BACKGROUND);

    input(vm::ToggleShaded{});
    redraw();
    // Plain grey 0.603, lit almost head-on: about 1.09 times that.
    const Rgba shaded = at(32, 32);
    EXPECT_EQ(shaded.r, shaded.g);
    EXPECT_NEAR(shaded.r, 166, 4);
    // Toggled back so shading is as it was when the next model loads.
    input(vm::ToggleShaded{});

    ASSERT_TRUE(renderer().set_model("back", quad_model(true), {}));
    redraw();
    // The reversed quad is back-facing, culled, and leaves only background.
    EXPECT_EQ(at(32, 32), BACKGROUND);
}

TEST_F(PreviewContentTest, WireframeBonesAndDefaultGrey) {
    input(vm::ToggleGrid{});
    Model model = quad_model(false, std::nullopt);
    model.skeleton.bones.resize(2);
    model.skeleton.bones[0].world_position = {0, 30, 0};  // a root: its line runs to the origin
    model.skeleton.bones[1].parent = 7;                   // damaged: left out
    ASSERT_TRUE(renderer().set_model("grey", std::move(model), {}));
    const auto& content = std::get<viewport_content::Model>(renderer().content());
    // Only the root bone has a line; the bone whose parent is out of range is not counted.
    EXPECT_EQ(content.model->bone_count, 1u);
    // No material: the default grey 161, lit almost head-on.
    const Rgba grey = at(28, 40);
    EXPECT_EQ(grey.r, grey.b);
    EXPECT_NEAR(grey.r, 172, 6);
    // The bone line runs up the middle, drawn over the quad: blue where it covers a pixel, blended
    // with the grey at the pixels it only partly covers.
    for (std::uint32_t y = 20; y < 30; ++y) {
        int blue = 0;
        // Counts pixels in columns 29 to 35 whose blue exceeds red by more than 60; each row from
        // 20 to 29 needs at least one.
        for (std::uint32_t x = 29; x < 36; ++x) blue += at(x, y).b - at(x, y).r > 60;
        EXPECT_GE(blue, 1) << y;
    }

    input(vm::ToggleWireframe{});
    input(vm::ToggleBones{});
    redraw();
    EXPECT_EQ(at(28, 40), BACKGROUND);  // inside the square only the edges are drawn
    int edge = 0;
    for (std::uint32_t x = 0; x < 64; ++x) edge += at(x, 40) != BACKGROUND;
    EXPECT_GE(edge, 2);
    // Row 40 crosses the quad's two vertical edges; up to 8 lit pixels allow for line width and
    // partial coverage at the multisampled edges.
    EXPECT_LE(edge, 8);
}

TEST_F(PreviewContentTest, HostileModelsDrawWhatIsSound) {
    Model model = quad_model(false);
    // Adds a face whose third index is far past the four vertices.
    model.meshes[0].faces.push_back({0, 1, 4000000000u});
    model.meshes.push_back(Mesh{});  // nothing to draw, no buffers
    Hair hair;
    hair.segments = {0xFFFFFFFF};
    hair.particles = {{0, 0, 0}, {0, 10, 0}};
    model.hairs.push_back(hair);
    model.skeleton.bones.resize(1);
    // The only bone's parent is far out of range, so no bone line can be built.
    model.skeleton.bones[0].parent = 0x7FFFFFFF;
    std::vector<std::optional<Image>> images;
    Image short_texture = quadrant_image();
    // Cut to 3 bytes, so this texture is refused as short; the second texture has an integer
    // format and is refused as well.
    short_texture.frames[0].resize(3);
    images.emplace_back(std::move(short_texture));
    images.emplace_back(solid_image(ImageFormat::R32G32B32A32Uint, 4, {0}));
    ASSERT_TRUE(renderer().set_model("hostile", std::move(model), std::move(images)));
    const auto& content = std::get<viewport_content::Model>(renderer().content());
    // Mesh 0 keeps its two sound faces. Mesh 2, built from the hair, gets one ribbon segment (2
    // faces) before the two particles run out.
    EXPECT_EQ(content.model->meshes[0].face_count, 2u);
    EXPECT_EQ(content.model->meshes[2].face_count, 2u);
    EXPECT_FALSE(content.model->bone_lines.has_value());
    // Rendering the hostile model must still produce a full 64-pixel-wide frame.
    EXPECT_EQ(renderer().render().width, 64u);
}

}  // namespace
}  // namespace quarn
