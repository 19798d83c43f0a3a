#include <gtest/gtest.h>

#include <memory>

#include "src/readers/animation_asset.hpp"
#include "src/export/asset_export.hpp"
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

// Every animation export_animation writes, with the path it writes it to.
class RecordingWriter {
public:
    RecordingWriter()
        : previous_(install_animation_writer([this](const quarn::Animation& animation, const std::filesystem::path& path)
                                                 -> quarn::IoResult<void> {
              written.push_back({animation, path});
              if (fail) return std::unexpected(quarn::IoError::from_errno(ENOSPC));
              return {};
          })) {}
    ~RecordingWriter() { install_animation_writer(previous_); }

    struct Written {
        quarn::Animation animation;
        std::filesystem::path path;
    };
    std::vector<Written> written;
    bool fail = false;

private:
    AnimationWriter previous_;
};

// A game with the skeleton "skeletons/hero" (root and spine) and an animation entry, exporting
// into its own "out" folder with the default settings (kelp, automatic scaling by 100).
struct AnimGame {
    fixtures::GameFolder folder;
    AssetTable assets;
    Asset animation{AnimationRecord{}};
    ExportContext context;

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
        context.settings.output_directory = folder.path() / "out";
        context.assets = std::make_shared<RwLock<AssetTable>>(assets);
    }

    void add(const std::string& name, Asset asset) {
        std::visit([&](auto& record) { record.location.name = name; }, asset.record);
        assets.emplace(asset.id(), asset);
    }
};

TEST(AnimationReader, HandsTheAnimationToTheExport) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        AnimGame game(walk(compressed));
        RecordingWriter writer;
        ASSERT_TRUE(read_animation(game.context, game.animation).has_value());

        ASSERT_EQ(writer.written.size(), 1u);
        EXPECT_EQ(writer.written[0].path, game.folder.path() / "out" / "animations" / "anims" / "run");
        const quarn::Animation& animation = writer.written[0].animation;
        EXPECT_EQ(animation.frame_rate, 60.0f);
        ASSERT_EQ(animation.curves.size(), 2u);
        EXPECT_EQ(animation.curves[0].kind(), AnimationCurveKind::Rotation);
        EXPECT_EQ(animation.curves[0].name(), "spine");  // bone names as the skeleton reader keeps them
        auto rotation = animation.curves[0].keys<Quaternion>();
        EXPECT_EQ(std::vector(rotation.begin(), rotation.end()),
                  (std::vector<AnimationKey<Quaternion>>{{{0, 0, 1, 0}, 0}}));
        // Translations scaled by the export's default factor.
        EXPECT_EQ(animation.curves[1].kind(), AnimationCurveKind::Translation);
        auto translation = animation.curves[1].keys<Vector3>();
        EXPECT_EQ(std::vector(translation.begin(), translation.end()),
                  (std::vector<AnimationKey<Vector3>>{{{100, 200, 300}, 0}, {{0, 0, 50}, 2}}));
    }
}

TEST(AnimationReader, FailuresWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(AnimGame&, RecordingWriter&)> change;
        ReadError error;
    };
    const Case cases[] = {
        {"no skeleton of that name",
         [](AnimGame& game, RecordingWriter&) { game.assets.clear(); }, ReadError::Unsupported{}},
        {"the name belongs to another kind",
         [](AnimGame& game, RecordingWriter&) {
             game.assets.clear();
             game.add("skeletons/hero", Asset{WorldRecord{.location = game.animation.location()}});
         },
         ReadError::Unsupported{}},
        {"the asset is not an animation",
         [](AnimGame& game, RecordingWriter&) { game.animation = Asset{SkeletonRecord{.location = game.animation.location()}}; },
         ReadError::Unsupported{}},
        {"skeleton data cut short",
         [](AnimGame& game, RecordingWriter&) {
             game.assets.clear();
             game.add("skeletons/hero", Asset{SkeletonRecord{.location = fixtures::probe_entry(
                                                                 game.folder, "skeleton", AnimBytes{1, 0, 0, 0, 9})}});
         },
         quarn::IoError::unexpected_eof()},
        {"the writer fails",
         [](AnimGame&, RecordingWriter& writer) { writer.fail = true; },
         ReadError::Export{ExportError::AnimationWrite{quarn::IoError::from_errno(ENOSPC)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AnimGame game(walk(false));
        RecordingWriter writer;
        c.change(game, writer);
        auto read = read_animation(game.context, game.animation, game.assets);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(writer.written.size(), c.error.is<ReadError::Export>() ? 1u : 0u);
    }
}

}  // namespace
}  // namespace ombrel
