/*
 * Checks how image exports choose their stored format, pick the normal-map rebuild, name and place
 * their files, and fail without leaving files or folders behind. Most tests build a small
 * in-memory image with rgba_image, point an ExportContext made by context_for at a GameFolder
 * fixture, call export_image and then inspect the files written. The format and normal-map tests
 * only call the pure mapping functions and touch no disk. The last test goes through
 * export_image_asset, so the image must first be read from an archive.
 */
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/export/image_export.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using quarn::ImageFileType;
using quarn::ImageFormat;
using quarn::ImageNormalMapProcessing;
using Kind = quarn::ImageConvertOptions::Kind;

// Reads the whole file as raw bytes, so the DDS test can compare the pixel payload byte for byte.
std::vector<std::uint8_t> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The default usage 7 maps to NormalMapHint::None in the normal-map table below, so these images
// are never rebuilt as normal maps.
ImageRecord image_named(std::string name, std::uint32_t usage = 7) {
    ImageRecord record;
    record.location.name = std::move(name);
    record.usage = usage;
    return record;
}

// A 2 x 2 image of counting bytes.
quarn::Image rgba_image(ImageFormat format = ImageFormat::R8G8B8A8Unorm) {
    // Bytes count up from 1 across the single frame, so any reordering or conversion of the
    // payload shows up as changed values.
    auto image = quarn::Image::create(format, 2, 2, 1);
    auto frame = image->create_frame();
    for (std::size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<std::uint8_t>(i + 1);
    return std::move(*image);
}

// Only the output root and the file type are set; every other setting keeps its default.
ExportContext context_for(const fs::path& root, ImageFileType type) {
    ExportContext context;
    context.settings.output_directory = root;
    context.settings.image_file_type = type;
    return context;
}

// Each row maps a set of source formats to the one format that file type stores. A target of 0
// means the source passes through unchanged. For example, Png with source 9 expects format 11,
// while Dds with source 2 expects 2.
TEST(ImageExportFormat, EachFileTypeStoresTheNearestFormatItHolds) {
    struct Row {
        ImageFileType type;
        std::vector<std::uint32_t> sources;
        std::uint32_t target;  // 0: the source itself
    };
    constexpr auto Dds = ImageFileType::Dds, Png = ImageFileType::Png, Tiff = ImageFileType::Tiff,
                   Tga = ImageFileType::Tga, Pvr = ImageFileType::Pvr;
    const Row rows[] = {
        {Dds, {1025, 1026}, 28},
        {Dds, {1024, 2, 28, 61, 66, 71, 83, 98, 99}, 0},
        {Png, {9, 10, 11, 12, 13, 14, 33, 34, 35, 36, 37, 38, 94, 95, 96}, 11},
        {Png, {29, 72, 75, 78, 91, 93, 99}, 29},
        {Png, {53, 54, 56, 57, 58, 59}, 56},
        {Png, {60, 61, 62, 64, 79, 80, 81}, 61},
        {Png, {66}, 66},
        {Png, {2, 28, 41, 55, 63, 65, 71, 83, 87, 98, 1024, 1025, 1026}, 28},
        {Tiff, {2, 6, 10, 16, 34, 94, 95, 96}, 2},
        {Tiff, {9, 11, 12, 13, 14, 33, 35, 36, 37, 38}, 11},
        {Tiff, {29, 72, 75, 78, 91, 93, 99}, 29},
        {Tiff, {41, 54}, 41},
        {Tiff, {53, 56, 57, 58, 59}, 56},
        {Tiff, {60, 61, 62, 64, 79, 80, 81}, 61},
        {Tiff, {1, 28, 55, 63, 65, 66, 83, 87, 98, 1025}, 28},
        {Tga, {29, 72, 75, 78, 91, 93, 99}, 91},
        {Tga, {53, 54, 56, 57, 58, 59, 60, 61, 62, 64, 66, 79, 80, 81}, 61},
        {Tga, {2, 11, 28, 41, 55, 63, 65, 71, 83, 87, 98, 1024}, 87},
        {Pvr, {2, 28, 66, 83, 99, 1025}, 0},
    };
    for (const auto& row : rows) {
        for (const auto source : row.sources) {
            SCOPED_TRACE(testing::Message() << "file type " << int(row.type) << ", source " << source);
            // The raw numbers are cast straight to ImageFormat, so a row can name formats that
            // have no enumerator in scope here.
            const auto expected = row.target == 0 ? source : row.target;
            EXPECT_EQ(image_export_format(ImageFormat(source), row.type), ImageFormat(expected));
        }
    }
}

// The hint depends only on usage. The conversion then combines the hint with the setting: None
// always gives Kind::None, Bc5Only gives the conditional ...IfBc5 kinds, TwoChannel gives
// unconditional reconstruction, and DirectX adds a Y inversion to either kind.
TEST(ImageExportFormat, NormalMapsAreRebuiltByUsageAndSetting) {
    struct Row {
        std::uint32_t usage;
        NormalMapHint hint;
        Kind none, open_gl, direct_x;
    };
    const Row rows[] = {
        {0, NormalMapHint::Bc5Only, Kind::None, Kind::ReconstructZIfBc5, Kind::ReconstructZIfBc5InvertY},
        {3, NormalMapHint::TwoChannel, Kind::None, Kind::ReconstructZ, Kind::ReconstructZInvertY},
        {11, NormalMapHint::TwoChannel, Kind::None, Kind::ReconstructZ, Kind::ReconstructZInvertY},
        {1, NormalMapHint::None, Kind::None, Kind::None, Kind::None},
        {7, NormalMapHint::None, Kind::None, Kind::None, Kind::None},
        {25, NormalMapHint::None, Kind::None, Kind::None, Kind::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.usage);
        const auto hint = normal_map_hint(row.usage);
        EXPECT_EQ(hint, row.hint);
        EXPECT_EQ(normal_map_conversion(hint, ImageNormalMapProcessing::None), row.none);
        EXPECT_EQ(normal_map_conversion(hint, ImageNormalMapProcessing::OpenGl), row.open_gl);
        EXPECT_EQ(normal_map_conversion(hint, ImageNormalMapProcessing::DirectX), row.direct_x);
    }
}

TEST(ExportImage, NamedAndPlacedByTheDisplayNameOrTheGivenFolder) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    struct Case {
        std::string name;
        std::optional<fs::path> folder;
        ImageFileType type;
        fs::path path;
    };
    const Case cases[] = {
        {"textures/env/sky.tga", std::nullopt, ImageFileType::Png, root / "images/textures/env/sky.png"},
        {"rock", std::nullopt, ImageFileType::Tga, root / "images/rock.tga"},
        {"\\up//and/out", std::nullopt, ImageFileType::Tiff, root / "images/up/and/out.tiff"},
        {"textures/a/wall", folder.path() / "given", ImageFileType::Dds, folder.path() / "given/wall.dds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            export_image(context_for(root, c.type), image_named(c.name), rgba_image(), c.folder, NormalMapHint::None));
        EXPECT_TRUE(fs::is_regular_file(c.path));
        EXPECT_EQ(fs::directory_iterator(c.path.parent_path())->path(), c.path) << "one file and nothing beside it";
    }
}

// The payload bytes 0xA0, 0xA1, ... are copied before the image is moved in. The DirectX setting
// and the Bc5Only hint would ask for a rebuild, yet the DDS file must end with exactly those
// bytes, after a header of some nonzero size.
TEST(ExportImage, DdsKeepsThePixelsAsLoaded) {
    fixtures::GameFolder folder;
    // One BC5 block: a normal map exported as DDS is not rebuilt.
    auto image = quarn::Image::create(ImageFormat::Bc5Unorm, 4, 4, 1);
    auto frame = image->create_frame();
    for (std::size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::vector<std::uint8_t> stored(frame->begin(), frame->end());
    auto context = context_for(folder.path(), ImageFileType::Dds);
    context.settings.image_normal_map_processing = ImageNormalMapProcessing::DirectX;
    ASSERT_TRUE(export_image(context, image_named("n", 0), std::move(*image), std::nullopt, NormalMapHint::Bc5Only));
    const auto bytes = file_bytes(folder.path() / "images/n.dds");
    ASSERT_GT(bytes.size(), stored.size());
    EXPECT_EQ(std::vector(bytes.end() - std::ptrdiff_t(stored.size()), bytes.end()), stored);
}

// Four failures, each checked for its error kind. The folder checks show that the output root is
// created only when a file is actually written.
TEST(ExportImage, FailuresLeaveNoFile) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    folder.write("blocked", std::vector<std::uint8_t>{1});

    const auto pvr = export_image(context_for(root, ImageFileType::Pvr), image_named("t/a"), rgba_image(), std::nullopt,
                                  NormalMapHint::None);
    ASSERT_FALSE(pvr);
    ASSERT_NE(pvr.error().get_if<ExportError::Texture>(), nullptr);
    EXPECT_TRUE(pvr.error().get_if<ExportError::Texture>()->error.is<quarn::TextureError::UnsupportedFileType>());
    // The Pvr conversion fails before any output folder is created.
    EXPECT_FALSE(fs::exists(root)) << "no folder is made for a file that is not written";

    // "../." has no usable name part once "." and ".." are dropped, so it is rejected as
    // InvalidName.
    const auto unnamed = export_image(context_for(root, ImageFileType::Png), image_named("../."), rgba_image(),
                                      std::nullopt, NormalMapHint::None);
    ASSERT_FALSE(unnamed);
    EXPECT_TRUE(unnamed.error().is<ExportError::InvalidName>());

    // "blocked" is a regular file, so making blocked/sub fails. The operating system's reason is
    // appended to the message after the path.
    const auto no_folder = export_image(context_for(root, ImageFileType::Png), image_named("a"), rgba_image(),
                                        folder.path() / "blocked/sub", NormalMapHint::None);
    ASSERT_FALSE(no_folder);
    const auto* io = no_folder.error().get_if<ExportError::Texture>();
    ASSERT_NE(io, nullptr);
    ASSERT_TRUE(io->error.is<quarn::TextureError::Io>());
    EXPECT_EQ(io->error.get_if<quarn::TextureError::Io>()->error.message,
              "cannot create folder " + (folder.path() / "blocked/sub").string() + ": Not a directory");

    // A frame shorter than its size says fails in the writer.
    auto short_frame = rgba_image();
    // Three bytes cannot hold a 2 x 2 frame, so the size check fails in the TGA writer, and the
    // root still must not exist afterwards.
    short_frame.frames[0].resize(3);
    const auto cut = export_image(context_for(root, ImageFileType::Tga), image_named("t/cut"), std::move(short_frame),
                                  std::nullopt, NormalMapHint::None);
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().is<ExportError::Texture>());
    EXPECT_FALSE(fs::exists(root));
}

// The archive handle names a file that is never created, and the asset table and stream cache are
// both empty, so reading the image fails and the error comes back as ExportError::Read.
TEST(ExportImageAsset, AnImageThatCannotBeReadIsReportedAndNothingIsCreated) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    ImageRecord image = image_named("textures/gone");
    image.location.archive = archive_handle(folder.path() / "gone.resources");
    const AssetTable assets;
    const StreamDbCache streams;
    const auto result = export_image_asset(context_for(root, ImageFileType::Png), make_read_context(assets, streams),
                                           image, std::nullopt);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<ExportError::Read>());
    EXPECT_FALSE(fs::exists(root));
}

}  // namespace
}  // namespace ombrel
