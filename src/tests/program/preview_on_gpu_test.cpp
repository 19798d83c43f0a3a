// The whole preview path on the GPU: the fixture game's model read by the game's asset preview,
// installed by the shell's preview component in its real viewport, and drawn.
#include <gtest/gtest.h>

#include "quarn-app/preview.hpp"
#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "src/game/asset_preview.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/preview_game.hpp"

namespace ombrel {
namespace {

namespace vm = quarn::viewport_message;

using PreviewOnGpuTest = quarn::testing::GpuTest;

// Pixels of two frames of one size that differ.
std::size_t differing_pixels(const quarn::ViewportFrame& a, const quarn::ViewportFrame& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 4 <= a.pixels.size() && i + 4 <= b.pixels.size(); i += 4) {
        if (!std::equal(a.pixels.begin() + i, a.pixels.begin() + i + 4, b.pixels.begin() + i)) ++count;
    }
    return count;
}

TEST_F(PreviewOnGpuTest, FixtureGameModelIsDrawnInThePreview) {
    fixtures::GameFolder folder;
    const auto game = fixtures::write_preview_game(folder);
    Catalogue catalogue = Catalogue::create();
    ASSERT_EQ(load_files(catalogue, quarn::Settings{}.load_settings, {game.archive}), std::nullopt);
    const auto crate = fixtures::row_named(catalogue, "models/crate");
    ASSERT_TRUE(crate);
    quarn::PreviewContent content;
    preview_asset(catalogue, *crate, false, [&](quarn::PreviewContent delivered) { content = std::move(delivered); });
    ASSERT_TRUE(std::holds_alternative<quarn::preview::Model>(content));

    quarn::Preview preview;
    ASSERT_TRUE(preview.viewport()) << "no GPU";
    quarn::Viewport& viewport = *preview.viewport()->gpu_viewport();
    const quarn::Settings settings;
    preview.viewport_input(vm::Resize{0, 0, 160, 120}, settings);
    preview.viewport_input(vm::ToggleGrid{}, settings);  // the model alone on the background
    // The crate's triangles face away from the default view (back faces are culled): turn the
    // orbit half round, 200 pixels of drag a radian.
    preview.viewport_input(vm::Drag{quarn::MouseButton::Left, 200.0f * 3.14159265f, 0.0f, quarn::ALT}, settings);
    const quarn::ViewportFrame empty = viewport.renderer.render();

    preview.show(std::move(content));
    EXPECT_FALSE(preview.failed());
    EXPECT_FALSE(preview.unsupported());
    const quarn::ViewportFrame shown = viewport.renderer.render();
    ASSERT_EQ(shown.width, 160u);
    ASSERT_EQ(shown.height, 120u);
    // Three triangles of 40 to 120 units around the origin cover a good part of the view.
    EXPECT_GT(differing_pixels(empty, shown), 200u);
}

}  // namespace
}  // namespace ombrel
