/*
 * Tests export_animation, which writes a quarn animation as a kelp file, and
 * export_animation_asset, which first reads the animation from the game's archive. Each test
 * builds a record that carries only a name and the three-curve "hips" animation, or uses the
 * AnimGame fixture, then exports under a GameFolder root. It reads the written file back one curve
 * component at a time. The tests check where the file lands, which settings scale the translation
 * keys, which failures are reported with which error kind, and that no failure, and no chosen
 * format, leaves an output folder behind.
 */
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/export/animation_export.hpp"
#include "src/tests/fixtures/anim_game.hpp"
#include "src/tests/fixtures/declaration_entries.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using quarn::AnimationCurve;
using quarn::AnimationCurveKind;
using quarn::AnimationCurveMode;

// The written file's values of one curve component ("tx", "rq", ...), in key order.
std::vector<float> written_values(const fs::path& file, std::string_view component) {
    // A file that cannot be parsed adds a test failure and gives an empty vector, so the caller's
    // comparison also fails instead of reading a missing root.
    auto root = quarn::fixtures::read_kelp_root(file);
    EXPECT_TRUE(root) << root.error();
    if (!root) return {};
    // The first curve under any "anim" node whose "kp" strings are exactly the one component name
    // wins, and its "kv" floats are returned.
    for (const auto* anim : root->children_with("anim")) {
        for (const auto* curve : anim->children_with("curv")) {
            if (curve->get("kp").strings == std::vector<std::string>{std::string(component)}) {
                return curve->get("kv").floats();
            }
        }
    }
    // No such curve gives an empty vector, which never equals the expected values.
    return {};
}

// Only the location name is set; every other field of the record keeps its default.
Asset animation_asset(std::string name) {
    AnimationRecord record;
    record.location.name = std::move(name);
    return Asset{record};
}

// The keys give known values to read back: "tx" {1, -1} and "tz" {3, 4} from the two translation
// keys at frames 0 and 5, "rq" {0, 0, 1, 0} from the one rotation key, and "sx" {2} from the one
// scale key.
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

// The settings are default except for the root, so the format and scale follow the defaults.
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
        fs::path file;
    };
    // The file's path comes from the asset name under "animations/", with the ".anim" extension
    // replaced by ".kelp". In the third case the leading backslash, the doubled slash and the
    // trailing "/x" all drop out. With a folder and a file name given, the name is ignored and
    // "run/fast" becomes "run_fast".
    const Case cases[] = {
        {"anims/walk.anim", {}, root / "animations/anims/walk.kelp"},
        {"walk", {}, root / "animations/walk.kelp"},
        {"\\anims//run.anim/x", {}, root / "animations/anims/run.kelp"},
        {"ignored", {.folder = folder.path() / "set", .file_name = "run/fast"}, folder.path() / "set/run_fast.kelp"},
    };
    // One context serves every case, so all of them write below the same root.
    const auto context = fixtures::export_context(settings_with_root(root));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = export_animation(context, animation_asset(c.name), hips_animation(), c.options);
        // On failure, the index of the error's alternative names which kind of error it was.
        ASSERT_TRUE(result.has_value()) << "error kind " << result.error().kind().index();
        // Reading "rq" back shows that the file is at the expected path and holds the animation.
        EXPECT_EQ(written_values(c.file, "rq"), (std::vector<float>{0, 0, 1, 0}));
    }
}

TEST(ExportAnimation, TranslationKeysScaledWhenAutoScaleIsOn) {
    struct Case {
        bool auto_scale;
        std::optional<float> custom_scale;
        float factor;
    };
    // Auto scale on with no custom scale multiplies by 100, so "tx" becomes {100, -100}. A custom
    // 2.5 replaces the 100. With auto scale off, even a custom scale is ignored and the factor is
    // 1.
    for (const auto& c : {Case{true, std::nullopt, 100.0f}, Case{true, 2.5f, 2.5f}, Case{false, 2.5f, 1.0f}}) {
        SCOPED_TRACE(c.factor);
        // Each case has a fresh folder, so it reads only its own animations/walk.kelp.
        fixtures::GameFolder folder;
        auto settings = settings_with_root(folder.path());
        settings.auto_scale = c.auto_scale;
        settings.custom_scale = c.custom_scale;
        ASSERT_TRUE(
            export_animation(fixtures::export_context(settings), animation_asset("walk"), hips_animation(), {}));
        const auto file = folder.path() / "animations/walk.kelp";
        EXPECT_EQ(written_values(file, "tx"), (std::vector<float>{1 * c.factor, -1 * c.factor}));
        EXPECT_EQ(written_values(file, "tz"), (std::vector<float>{3 * c.factor, 4 * c.factor}));
        // Only translations scale.
        EXPECT_EQ(written_values(file, "rq"), (std::vector<float>{0, 0, 1, 0}));
        EXPECT_EQ(written_values(file, "sx"), (std::vector<float>{2}));
    }
}

TEST(ExportAnimation, Failures) {
    fixtures::GameFolder folder;
    const auto root = folder.path() / "out";
    const auto context = fixtures::export_context(settings_with_root(root));
    // A name of only parent steps and an empty file name in the options both give InvalidName.
    EXPECT_EQ(export_animation(context, animation_asset("../.."), hips_animation(), {}).error(),
              ExportError(ExportError::InvalidName{}));
    EXPECT_EQ(
        export_animation(context, animation_asset("x"), hips_animation(), {.folder = std::nullopt, .file_name = ""})
            .error(),
        ExportError(ExportError::InvalidName{}));
    // Neither refusal created the output root.
    EXPECT_FALSE(fs::exists(root));

    // A folder where the file should go: the writer cannot put its file in place.
    fs::create_directories(root / "animations/walk.kelp");
    const auto blocked_file = export_animation(context, animation_asset("walk"), hips_animation(), {});
    ASSERT_FALSE(blocked_file);
    const auto* write = blocked_file.error().get_if<ExportError::AnimationWrite>();
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->error.kind, quarn::WriteErrorKind::Io);

    // A regular file used as the output root makes creating "file/animations" fail with the OS's
    // "Not a directory". The error comes back as an AnimationWrite whose io message names that
    // folder.
    folder.write("file", std::vector<std::uint8_t>{1});
    const auto blocked = fixtures::export_context(settings_with_root(folder.path() / "file"));
    const auto no_folder = export_animation(blocked, animation_asset("walk"), hips_animation(), {});
    ASSERT_FALSE(no_folder);
    const auto* io = no_folder.error().get_if<ExportError::AnimationWrite>();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->error.io.message, "cannot create folder " + (folder.path() / "file/animations").string() + ": Not a directory");
}

TEST(ExportAnimation, ValuesThatAreNotFiniteAreRefusedAndNothingIsWritten) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::function<void(quarn::Animation&)> change;
    };
    // Each case makes one value non-finite: the second translation key's y becomes NaN, the
    // rotation's w +inf, the scale's z -inf, or the frame rate NaN.
    const Case cases[] = {
        {"translation", [&](auto& a) { a.curves[0].template keys<quarn::Vector3>()[1].value.y = nan; }},
        {"rotation", [&](auto& a) { a.curves[1].template keys<quarn::Quaternion>()[0].value.w = inf; }},
        {"scale", [&](auto& a) { a.curves[2].template keys<quarn::Vector3>()[0].value.z = -inf; }},
        {"frame rate", [&](auto& a) { a.frame_rate = nan; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::GameFolder folder;
        auto animation = hips_animation();
        // The change is made on a fresh copy of the animation, so the cases do not add up.
        c.change(animation);
        const auto result = export_animation(fixtures::export_context(settings_with_root(folder.path())),
                                             animation_asset("walk"), std::move(animation), {});
        ASSERT_FALSE(result);
        const auto* write = result.error().get_if<ExportError::AnimationWrite>();
        ASSERT_NE(write, nullptr);
        // Every non-finite value is refused as InvalidData, and the test expects no animations
        // folder to have been created.
        EXPECT_EQ(write->error.kind, quarn::WriteErrorKind::InvalidData);
        EXPECT_FALSE(fs::exists(folder.path() / "animations"));
    }
}

TEST(ExportAnimation, NoFormatChosenWritesNothing) {
    fixtures::GameFolder folder;
    auto settings = settings_with_root(folder.path());
    // No format bit is set, so the export succeeds but creates no folder and no file.
    settings.anim_settings = 0;
    EXPECT_TRUE(
        export_animation(fixtures::export_context(settings), animation_asset("anims/walk"), hips_animation(), {}));
    EXPECT_FALSE(fs::exists(folder.path() / "animations"));
}

TEST(ExportAnimationAsset, ReadAndWrittenByItsNameWithScaledTranslations) {
    // The decoder stays installed for the whole loop; the compressed form of AnimGame needs it.
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const fixtures::AnimGame game(compressed);
        const auto root = game.folder.path() / "out";
        // The asset is read through a read context over the fixture's asset table and then
        // written. Both the plain and the compressed form must give the same file and values.
        ASSERT_TRUE(export_animation_asset(fixtures::export_context(settings_with_root(root)),
                                           make_read_context(game.assets, StreamDbCache{}), game.animation));
        const auto file = root / "animations/anims/run.kelp";
        EXPECT_EQ(written_values(file, "tx"), (std::vector<float>{100, 0}));
        EXPECT_EQ(written_values(file, "tz"), (std::vector<float>{300, 50}));
        EXPECT_EQ(written_values(file, "rq"), (std::vector<float>{0, 0, 1, 0}));
    }
}

TEST(ExportAnimationAsset, AnAnimationThatCannotBeReadWritesNothing) {
    fixtures::GameFolder folder;
    // The asset table is empty: nothing is catalogued for the read to find.
    const AssetTable no_skeletons;
    auto asset = animation_asset("anims/walk.anim");
    // Its archive does not exist.
    std::get<AnimationRecord>(asset.record).location.archive = archive_handle(folder.path() / "none.resources");
    const auto result = export_animation_asset(fixtures::export_context(settings_with_root(folder.path() / "out")),
                                               make_read_context(no_skeletons, StreamDbCache{}), asset);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().is<ExportError::Read>());
    EXPECT_FALSE(fs::exists(folder.path() / "out"));
}

}  // namespace
}  // namespace ombrel
