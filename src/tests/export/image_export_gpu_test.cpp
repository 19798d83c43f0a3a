// Image exports whose conversion runs on the GPU: normal maps rebuilt as the setting says, and
// block-compressed sRGB images kept sRGB; libpng reads the files back.
#include <cstdint>
#include <filesystem>
#include <vector>

#include <png.h>

#include "quarn-gpu/tests/vulkan_validation.hpp"
#include "quarn-texture/tests/reader/png_read.hpp"
#include "src/export/image_export.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using quarn::ImageFormat;
using quarn::ImageNormalMapProcessing;
using ImageExportGpuTest = quarn::testing::GpuTest;

quarn::Image one_block(ImageFormat format, const std::vector<std::uint8_t>& block) {
    quarn::Image image;
    image.format = format;
    image.width = 4;
    image.height = 4;
    image.mip_count = 1;
    image.frames = {block};
    return image;
}

ImageRecord image_named(const char* name, std::uint32_t usage) {
    ImageRecord record;
    record.location.name = name;
    record.usage = usage;
    return record;
}

void expect_every_pixel(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& pixel) {
    ASSERT_EQ(pixels.size(), 4u * 4 * pixel.size());
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        EXPECT_NEAR(pixels[at], pixel[at % pixel.size()], 1) << "byte " << at;
    }
}

TEST_F(ImageExportGpuTest, NormalMapsAreRebuiltAsTheSettingSays) {
    // BC5 with both channels 128: a flat normal, whose Z the rebuild sets to 1.
    const std::vector<std::uint8_t> flat = {128, 128, 0, 0, 0, 0, 0, 0, 128, 128, 0, 0, 0, 0, 0, 0};
    struct Case {
        std::uint32_t usage;
        ImageNormalMapProcessing processing;
        std::vector<std::uint8_t> pixel;
    };
    const Case cases[] = {
        {0, ImageNormalMapProcessing::None, {128, 128, 0, 255}},
        {0, ImageNormalMapProcessing::OpenGl, {128, 128, 255, 255}},
        {0, ImageNormalMapProcessing::DirectX, {128, 127, 255, 255}},
        {3, ImageNormalMapProcessing::DirectX, {128, 127, 255, 255}},
        {7, ImageNormalMapProcessing::OpenGl, {128, 128, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << ", processing " << int(c.processing));
        fixtures::GameFolder folder;
        ExportContext context;
        context.settings.output_directory = folder.path();
        context.settings.image_normal_map_processing = c.processing;
        ASSERT_TRUE(export_image(context, image_named("n", c.usage), one_block(ImageFormat::Bc5Unorm, flat),
                                 std::nullopt, normal_map_hint(c.usage)));
        const auto read = quarn::test::read_png(folder.path() / "images/n.png");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->color_type, PNG_COLOR_TYPE_RGB_ALPHA);
        expect_every_pixel(read->pixels, c.pixel);
    }
}

TEST_F(ImageExportGpuTest, SrgbBlocksStaySrgb) {
    // A BC7 mode 6 block of all ones behind its mode bit: both endpoints white.
    std::vector<std::uint8_t> block(16, 0xFF);
    block[0] = 0x40;
    fixtures::GameFolder folder;
    ExportContext context;
    context.settings.output_directory = folder.path();
    ASSERT_TRUE(export_image(context, image_named("white", 7), one_block(ImageFormat::Bc7UnormSrgb, block),
                             std::nullopt, NormalMapHint::None));
    const auto read = quarn::test::read_png(folder.path() / "images/white.png");
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->srgb);
    EXPECT_EQ(read->color_type, PNG_COLOR_TYPE_RGB_ALPHA);
    expect_every_pixel(read->pixels, {255, 255, 255, 255});
}

}  // namespace
}  // namespace ombrel
