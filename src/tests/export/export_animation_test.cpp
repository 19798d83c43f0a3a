#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/export/asset_export.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using quarn::AnimationCurve;
using quarn::AnimationCurveKind;
using quarn::AnimationCurveMode;

struct Written {
    quarn::Animation animation;
    fs::path path;
};

// Stands in for the animation writer while it lives, keeping what it is given.
class RecordingWriter {
public:
    explicit RecordingWriter(quarn::IoResult<void> result = {})
        : previous_(install_animation_writer([this, result](const quarn::Animation& animation, const fs::path& path) {
              written.push_back({animation, path});
              return result;
          })) {}
    ~RecordingWriter() { install_animation_writer(previous_); }

    std::vector<Written> written;

private:
    AnimationWriter previous_;
};

Asset animation_asset(std::string name) {
    AnimationRecord record;
    record.location.name = std::move(name);
    return Asset{record};
}

quarn::Animation hips_animation() {
    AnimationCurve translation(AnimationCurveKind::Translation, "hips", AnimationCurveMode::Absolute);
    translation.add_key(quarn::Vector3{1, 2, 3}, 0);
    translation.add_key(quarn::Vector3{-1, 0, 4}, 5);
    AnimationCurve rotation(AnimationCurveKind::Rotation, "hips", AnimationCurveMode::Absolute);
    rotation.add_key(quarn::Quaternion{0, 0, 1, 0}, 0);
    AnimationCurve scale(AnimationCurveKind::Scale, "hips", AnimationCurveMode::Absolute);
    scale.add_key(quarn::Vector3{2, 2, 2}, 0);
    return quarn::Animation{.curves = {translation, rotation, scale}, .mode_overrides = {}, .frame_rate = 30.0f};
}

quarn::Settings settings_with_root(const fs::path& root) {
    quarn::Settings settings;
    settings.output_directory = root;
    return settings;
}

TEST(ExportAnimation, NamedAndPlacedByTheAssetOrTheOptions) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    struct Case {
        std::string name;
        AnimationExportOptions options;
        fs::path path;
    };
    const Case cases[] = {
        {"anims/walk.anim", {}, root / "animations/anims/walk"},
        {"walk", {}, root / "animations/walk"},
        {"\\anims//run.anim/x", {}, root / "animations/anims/run"},
        {"ignored", {.folder = folder.path() / "set", .file_name = "run/fast"}, folder.path() / "set/run_fast"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWriter writer;
        const auto context = fixtures::export_context({}, settings_with_root(root));
        const auto result = export_animation(context, animation_asset(c.name), hips_animation(), c.options);
        ASSERT_TRUE(result.has_value()) << "error kind " << result.error().kind().index();
        ASSERT_EQ(writer.written.size(), 1u);
        EXPECT_EQ(writer.written[0].path, c.path);
        EXPECT_TRUE(fs::is_directory(c.path.parent_path()));
    }
}

TEST(ExportAnimation, TranslationKeysScaledWhenAutoScaleIsOn) {
    fixtures::GameFolder folder;
    struct Case {
        bool auto_scale;
        std::optional<float> custom_scale;
        float factor;
    };
    for (const auto& c : {Case{true, std::nullopt, 100.0f}, Case{true, 2.5f, 2.5f}, Case{false, 2.5f, 1.0f}}) {
        SCOPED_TRACE(c.factor);
        RecordingWriter writer;
        auto settings = settings_with_root(folder.path());
        settings.auto_scale = c.auto_scale;
        settings.custom_scale = c.custom_scale;
        ASSERT_TRUE(export_animation(fixtures::export_context({}, settings), animation_asset("walk"), hips_animation(), {})
                        .has_value());
        ASSERT_EQ(writer.written.size(), 1u);

        auto expected = hips_animation();
        for (auto& key : expected.curves[0].keys<quarn::Vector3>()) {
            key.value = {key.value.x * c.factor, key.value.y * c.factor, key.value.z * c.factor};
        }
        EXPECT_EQ(writer.written[0].animation, expected);
    }
}

TEST(ExportAnimation, Failures) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    const auto context = fixtures::export_context({}, settings_with_root(root));
    {
        RecordingWriter writer;
        EXPECT_EQ(export_animation(context, animation_asset("../.."), hips_animation(), {}).error(),
                  ExportError(ExportError::InvalidName{}));
        EXPECT_EQ(export_animation(context, animation_asset("x"), hips_animation(), {.folder = std::nullopt, .file_name = ""}).error(),
                  ExportError(ExportError::InvalidName{}));
        EXPECT_TRUE(writer.written.empty());
        EXPECT_FALSE(fs::exists(root));
    }
    {
        RecordingWriter writer(std::unexpected(quarn::IoError::from_errno(ENOSPC)));
        EXPECT_EQ(export_animation(context, animation_asset("walk"), hips_animation(), {}).error(),
                  ExportError(ExportError::AnimationWrite{quarn::IoError::from_errno(ENOSPC)}));
    }
    EXPECT_EQ(export_animation(context, animation_asset("walk"), hips_animation(), {}).error(),
              ExportError(ExportError::WriterUnavailable{}));

    folder.write("file", std::vector<std::uint8_t>{1});
    const auto blocked = fixtures::export_context({}, settings_with_root(folder.path() / "file"));
    EXPECT_TRUE(export_animation(blocked, animation_asset("walk"), hips_animation(), {}).error().is<ExportError::Io>());
}

TEST(ExportAnimation, NoFormatChosenCreatesTheFolderAndWritesNothing) {
    fixtures::GameFolder folder;
    auto settings = settings_with_root(folder.path());
    settings.anim_settings = 0;
    RecordingWriter writer;
    EXPECT_TRUE(export_animation(fixtures::export_context({}, settings), animation_asset("anims/walk"), hips_animation(), {})
                    .has_value());
    EXPECT_TRUE(writer.written.empty());
    EXPECT_TRUE(fs::is_directory(folder.path() / "animations/anims"));
}

TEST(ExportImageAsset, ReportsTheMissingImageWriter) {
    const auto context = fixtures::export_context({});
    auto result = export_image_asset(context, ImageRecord{}, std::nullopt);
    ASSERT_FALSE(result.has_value());
    const auto* exported = result.error().get_if<ReadError::Export>();
    ASSERT_NE(exported, nullptr);
    EXPECT_TRUE(exported->error.is<ExportError::WriterUnavailable>());
}

}  // namespace
}  // namespace ombrel
