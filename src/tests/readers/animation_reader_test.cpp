#include <gtest/gtest.h>

#include <memory>

#include "src/readers/animation_asset.hpp"
#include "src/archive/oodle_decompress.hpp"
#include "src/tests/fixtures/anim_resources.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/skeleton_resources.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using fixtures::AnimBinding;
using fixtures::AnimBlock;
using fixtures::AnimBytes;
using fixtures::AnimResource;
using quarn::AnimationCurveKind;
using quarn::AnimationKey;
using quarn::Quaternion;
using quarn::Vector3;

constexpr std::uint64_t kSignature = 0xAAAA'0001'BBBB'0002;
const std::string kAnimName = "anims/run.anim";

// Bone 1 ("spine") holds still at a constant rotation and moves on frames 0 and 2.
AnimResource walk(bool compressed) {
    AnimBlock block{.first_frame = 0, .frame_count = 3};
    block.properties[2] = {.masks = {{0x20}}, .first = fixtures::vector3_values({{1, 2, 3}}),
                           .further = fixtures::vector3_values({{0, 0, 0.5f}})};
    return AnimResource{
        .skeleton = "skeletons/hero",
        .flags = static_cast<std::uint16_t>(compressed ? 0x8000 : 0),
        .frame_count = 3,
        .frame_rate = 60,
        .bindings = {AnimBinding{.signature = kSignature,
                                 .lists = {fixtures::index_runs({1}), AnimBytes{}, AnimBytes{}, AnimBytes{},
                                           AnimBytes{}, fixtures::index_runs({1})}}},
        .constants = {fixtures::packed_rotations({0x4000'4000'C000})},
        .blocks = {block},
    };
}

// A game with the skeleton "skeletons/hero" (root and spine) and an animation entry.
struct AnimGame {
    fixtures::GameFolder folder;
    AssetTable assets;
    Asset animation{AnimationRecord{}};

    explicit AnimGame(const AnimResource& anim) {
        const auto built = fixtures::anim_resource(anim);
        AnimationRecord record{.location = fixtures::probe_entry(folder, "anim", built.entry)};
        record.location.name = kAnimName;
        animation = Asset{record};

        fixtures::SkeletonResource skeleton{.bones = {{.name = "Root"}, {.name = "Spine", .parent = 0}},
                                            .signature = kSignature};
        add("skeletons/hero", Asset{SkeletonRecord{.location = fixtures::probe_entry(
                                                        folder, "skeleton", fixtures::skeleton_resource(skeleton).bytes)}});
        if (!built.raw_file.empty()) {
            add(fixtures::anim_raw_file_name(kAnimName),
                Asset{RawFileRecord{.location = fixtures::probe_entry(folder, "rs_emb_sfile", built.raw_file),
                                    .type_name = "rs_emb_sfile"}});
        }
    }

    ReadResult<quarn::Animation> read() const {
        return read_animation(make_read_context(assets, StreamDbCache{}), animation);
    }

    void add(const std::string& name, Asset asset) {
        std::visit([&](auto& record) { record.location.name = name; }, asset.record);
        assets.emplace(asset.id(), asset);
    }
};

TEST(AnimationReader, CurvesOfTheSkeletonsBones) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        AnimGame game(walk(compressed));
        auto read = game.read();
        ASSERT_TRUE(read.has_value());
        const quarn::Animation& animation = *read;
        EXPECT_EQ(animation.frame_rate, 60.0f);
        ASSERT_EQ(animation.curves.size(), 2u);
        EXPECT_EQ(animation.curves[0].kind(), AnimationCurveKind::Rotation);
        EXPECT_EQ(animation.curves[0].name(), "spine");  // bone names as the skeleton reader keeps them
        auto rotation = animation.curves[0].keys<Quaternion>();
        EXPECT_EQ(std::vector(rotation.begin(), rotation.end()),
                  (std::vector<AnimationKey<Quaternion>>{{{0, 0, 1, 0}, 0}}));
        // Translations as stored; scaling is the export's.
        EXPECT_EQ(animation.curves[1].kind(), AnimationCurveKind::Translation);
        auto translation = animation.curves[1].keys<Vector3>();
        EXPECT_EQ(std::vector(translation.begin(), translation.end()),
                  (std::vector<AnimationKey<Vector3>>{{{1, 2, 3}, 0}, {{0, 0, 0.5f}, 2}}));
    }
}

TEST(AnimationReader, Failures) {
    struct Case {
        const char* what;
        std::function<void(AnimGame&)> change;
        ReadError error;
    };
    const Case cases[] = {
        {"no skeleton of that name",
         [](AnimGame& game) { game.assets.clear(); }, ReadError::Unsupported{}},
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
             game.add("skeletons/hero", Asset{SkeletonRecord{.location = fixtures::probe_entry(
                                                                 game.folder, "skeleton", AnimBytes{1, 0, 0, 0, 9})}});
         },
         quarn::IoError::unexpected_eof()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimGame game(walk(false));
        c.change(game);
        auto read = game.read();
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
    }
}

}  // namespace
}  // namespace ombrel
