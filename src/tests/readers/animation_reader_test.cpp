/*
 * Checks that the animation reader turns a fixture game's animation into curves named after the
 * skeleton's bones, and that it fails with the expected error when the assets are wrong. Each test
 * builds an AnimGame, optionally changes its assets or its animation, and passes it through
 * read(). read() builds a read context over the game's assets and hands it the game's animation
 * asset. The scoped decoder holds the fixture decoder for the whole test, so the compressed
 * variant can be read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "src/archive/oodle_decompress.hpp"
#include "src/readers/animation_asset.hpp"
#include "src/tests/fixtures/anim_game.hpp"
#include "src/tests/fixtures/anim_resources.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using fixtures::AnimBytes;
using fixtures::AnimGame;
using quarn::AnimationCurveKind;
using quarn::AnimationKey;
using quarn::Quaternion;
using quarn::Vector3;

// Each call gets a new, empty StreamDbCache, so nothing cached carries over from one case or
// variant to the next.
ReadResult<quarn::Animation> read(const AnimGame& game) {
    return read_animation(make_read_context(game.assets, StreamDbCache{}), game.animation);
}

TEST(AnimationReader, CurvesOfTheSkeletonsBones) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    // Both the uncompressed and the compressed fixture must give identical results. SCOPED_TRACE
    // tags any failure with the variant that produced it.
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const AnimGame game(compressed);
        auto animation_read = read(game);
        ASSERT_TRUE(animation_read.has_value());
        const quarn::Animation& animation = *animation_read;
        EXPECT_EQ(animation.frame_rate, 60.0f);
        // Curves are in order: the rotation curve first, then the translation curve.
        ASSERT_EQ(animation.curves.size(), 2u);
        EXPECT_EQ(animation.curves[0].kind(), AnimationCurveKind::Rotation);
        EXPECT_EQ(animation.curves[0].name(), "spine");  // bone names as the skeleton reader keeps them
        auto rotation = animation.curves[0].keys<Quaternion>();
        // Exactly one rotation key is expected, with value {0, 0, 1, 0} and second field 0.
        EXPECT_EQ(std::vector(rotation.begin(), rotation.end()),
                  (std::vector<AnimationKey<Quaternion>>{{{0, 0, 1, 0}, 0}}));
        // Translations as stored; scaling is the export's.
        EXPECT_EQ(animation.curves[1].kind(), AnimationCurveKind::Translation);
        auto translation = animation.curves[1].keys<Vector3>();
        // Two translation keys are expected, (1, 2, 3) with second field 0 and (0, 0, 0.5) with
        // second field 2.
        EXPECT_EQ(std::vector(translation.begin(), translation.end()),
                  (std::vector<AnimationKey<Vector3>>{{{1, 2, 3}, 0}, {{0, 0, 0.5f}, 2}}));
    }
}

// Each case changes a fresh uncompressed game and expects one specific error instead of a value.
TEST(AnimationReader, Failures) {
    struct Case {
        const char* what;
        std::function<void(AnimGame&)> change;
        ReadError error;
    };
    // Three cases expect Unsupported: no skeleton asset at all, a world record under the
    // skeleton's name, or the animation replaced by a skeleton record. Skeleton bytes that end too
    // soon expect an unexpected end-of-file error.
    const Case cases[] = {
        {"no skeleton of that name", [](AnimGame& game) { game.assets.clear(); }, ReadError::Unsupported{}},
        {"the name belongs to another kind",
         [](AnimGame& game) {
             game.assets.clear();
             game.add("skeletons/hero", Asset{WorldRecord{.location = game.animation.location()}});
         },
         ReadError::Unsupported{}},
        {"the asset is not an animation",
         [](AnimGame& game) { game.animation = Asset{SkeletonRecord{.location = game.animation.location()}}; },
         ReadError::Unsupported{}},
        {"skeleton data cut short",
         [](AnimGame& game) {
             game.assets.clear();
             // The skeleton entry is a five-byte payload, so the reader runs out of data partway
             // through.
             game.add("skeletons/hero", Asset{SkeletonRecord{.location = fixtures::probe_entry(
                                                                 game.folder, "skeleton", AnimBytes{1, 0, 0, 0, 9})}});
         },
         quarn::IoError::unexpected_eof()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimGame game(false);
        c.change(game);
        auto animation_read = read(game);
        ASSERT_FALSE(animation_read.has_value());
        EXPECT_EQ(animation_read.error(), c.error);
    }
}

}  // namespace
}  // namespace ombrel
