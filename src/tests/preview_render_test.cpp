// The fixture game's model from the asset preview through the preview component to a frame on
// the GPU, under the validation layer.
#include <gtest/gtest.h>

#include "quarn-app/preview.hpp"
#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "src/asset_preview.hpp"
#include "src/game_loader.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/preview_game.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using PreviewRenderTest = quarn::testing::GpuTest;

TEST_F(PreviewRenderTest, FixtureModelIsDrawn) {
    ScopedOodleDecoder decoder{fixtures::stand_in_decoder()};
    fixtures::GameFolder folder;
    const fixtures::PreviewGame game = fixtures::write_preview_game(folder);
    Catalogue catalogue = Catalogue::create();
    // load_files answers nullopt when the archive loads. Any error it returns stops the test
    // before the catalogue is searched.
    ASSERT_EQ(load_files(catalogue, quarn::Settings{}.load_settings, {game.archive}), std::nullopt);
    std::optional<std::uint64_t> row;
    {
        // The braces end the view's life before preview_asset takes the catalogue itself.
        const auto view = read_catalogue(catalogue);
        for (std::uint64_t r = 0; r < view.visible_list->size(); ++r) {
            // find_row_asset can give null, which skips the row. If two rows were named
            // models/crate, the later one would be kept.
            const Asset* asset = find_row_asset(view, r);
            if (asset && asset->location().name == "models/crate") row = r;
        }
    }
    ASSERT_TRUE(row.has_value());
    auto [sender, receiver] = quarn::make_channel<quarn::Message>();
    preview_asset(catalogue, quarn::Settings{}, std::move(sender), *row, false, 1);
    auto message = receiver.recv();
    ASSERT_TRUE(message.has_value());

    quarn::Preview preview;
    ASSERT_NE(preview.viewport(), nullptr);
    // std::get throws if the message is not a PreviewReady, which fails the test instead of
    // reading the wrong alternative.
    preview.show(std::move(std::get<quarn::PreviewReady>(*message).content));
    EXPECT_FALSE(preview.failed());
    EXPECT_FALSE(preview.unsupported());
    quarn::Viewport* viewport = preview.viewport()->gpu_viewport();
    ASSERT_NE(viewport, nullptr);
    EXPECT_EQ(viewport->renderer.content_name(), std::optional<std::string>("crate"));
    const quarn::Settings settings;
    // The 96 by 64 viewport sets the frame size, so render gives 96 × 64 × 4 = 24576 bytes, four
    // per pixel.
    preview.viewport_input(quarn::viewport_message::Resize{0, 0, 96, 64}, settings);
    const auto& content = std::get<quarn::viewport_content::Model>(viewport->renderer.content());
    EXPECT_EQ(content.model->meshes.size(), 3u);
    const quarn::ViewportFrame frame = viewport->renderer.render();
    EXPECT_EQ(frame.width, 96u);
    EXPECT_EQ(frame.pixels.size(), 96u * 64u * 4u);
}

}  // namespace
}  // namespace ombrel
