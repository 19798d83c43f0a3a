/*
 * Exercises the loading of geist animation bodies through the GeistGame fixture, both packed
 * bodies (blocks with resident and chunk segments) and plain bodies (words per frame). The fixture
 * holds the model, skeleton and identity assets, plus an optional key file for chunk data. Loaded
 * GeistEmulator objects are inspected frame by frame through keys_on and key_of, then run into
 * animations, one of which is saved and read back as kelp. The remaining tests check each refusal:
 * unsupported inputs, decompression failure, overlapping tables, the memory and work bounds spent
 * through GeistBudget, and truncation at every length.
 */
#include <functional>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/geist/geist_asset.hpp"
#include "src/geist/geist_entry.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/geist_animations.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/geist_graphs.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/skeleton_resources.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/geist/geist_test_values.hpp"

namespace ombrel {
namespace {

using namespace geist_test;
using fixtures::GeistBlock;
using fixtures::GeistPackedBody;
using fixtures::GeistPlainBody;
using fixtures::GeistSegmentRecord;
using fixtures::GeistTrackDescriptor;

using fixtures::GeistGame;
// Short names for the fixture game's signature, its model id and the four variable name hashes
// used as track names throughout.
constexpr std::uint32_t SIGNATURE = GeistGame::SIGNATURE;
constexpr std::uint64_t MODEL_ID = GeistGame::MODEL_ID;
constexpr std::uint32_t POSITION = GeistGame::POSITION, ORIENTATION = GeistGame::ORIENTATION,
                        WEIGHT = GeistGame::WEIGHT, ANGLE = GeistGame::ANGLE;

// An unkeyed frame returns a reference to a function-local static empty vector, so the result
// stays valid after return and callers can search it without checking the map.
const std::vector<GeistKey>& keys_on(const GeistEmulator& emulator, std::uint32_t frame) {
    static const std::vector<GeistKey> none;
    auto found = emulator.keys.find(frame);
    return found == emulator.keys.end() ? none : found->second;
}

// Returns the first key on the frame whose name hash and value kind both match, or null if none
// does.
const GeistKey* key_of(const std::vector<GeistKey>& keys, std::uint32_t hash, GeistValueKind kind) {
    for (const GeistKey& key : keys) {
        if (key.name_hash == hash && kind_of(key.value) == kind) return &key;
    }
    return nullptr;
}

TEST(GeistIdentity, ChoosesTheDeclarationByCaseSensitiveFolderTests) {
    struct Row {
        const char* model;
        const char* identity;
    };
    // The rows show folder names matched exactly as written: "Dog/x", with a capital, falls back
    // to standard, and a path holding both dog and nephilim folders gets the dog identity. The
    // model path follows $md6model= unchanged.
    const Row rows[] = {
        {"md6/dog/nephilim/x.bmd", "geist/identity/dog.identity$md6model=md6/dog/nephilim/x.bmd"},
        {"a/nephilim/b", "geist/identity/nephilim.identity$md6model=a/nephilim/b"},
        {"priest_antonio/p", "geist/identity/priest_antonio.identity$md6model=priest_antonio/p"},
        {"Dog/x", "geist/identity/standard.identity$md6model=Dog/x"},
        {"hero", "geist/identity/standard.identity$md6model=hero"},
    };
    for (const Row& row : rows) EXPECT_EQ(geist_identity_name(row.model), row.identity);
}

// One block: a constant descriptor of every type, an animated Vector3 and Quaternion track and
// an animated descriptor whose flag byte 2 makes no track.
GeistBlock hero_block() {
    // Each descriptor's four entries line up with the four value types in the order
    // block.constants lists them: Vector3, Float, Angle, Quaternion. record.types uses the same
    // order, with types[0] Vector3 and types[3] Quaternion.
    GeistBlock block;
    block.constant_tracks = {
        {POSITION, {1, 0, 0, 0}}, {WEIGHT, {0, 2, 0, 0}}, {ANGLE, {0, 0, 1, 0}}, {ORIENTATION, {0, 0, 0, 1}}};
    block.constants = {fixtures::geist_values(std::vector<Vector3>{{1, 2, 3}}),
                       fixtures::geist_values(std::vector<float>{0.5f}), fixtures::geist_angles({{0.6f, 0.8f}}),
                       fixtures::geist_values(std::vector<Quaternion>{{0, 0, 0, 1}})};
    block.animated_tracks = {{POSITION, {1, 0, 0, 0}}, {ORIENTATION, {0, 0, 0, 1}}, {WEIGHT, {0, 2, 0, 0}}};
    return block;
}

// Frames 10 to 19 of the block's tracks: a first value at 10, Vector3 keys at 12 and 19 (and a
// flag past the record's frames, which uses up a value but makes no key), a Quaternion key at 15.
GeistSegmentRecord hero_record(std::uint16_t first_frame) {
    GeistSegmentRecord record{.first_frame = first_frame, .frame_count = 10};
    // One flag byte per frame slot. A 1 at slot n keys the track at first_frame + n with the next
    // animated value, so slots 2 and 9 take 12 and 19. Slot 12 lies past the 10 frames, so it
    // consumes 99 without a key.
    std::vector<std::uint8_t> vector_flags(16, 0), rotation_flags(16, 0);
    vector_flags[2] = vector_flags[9] = vector_flags[12] = 1;
    rotation_flags[5] = 1;
    record.types[0] = {{vector_flags},
                       fixtures::geist_values(std::vector<Vector3>{{10, 0, 0}}),
                       fixtures::geist_values(std::vector<Vector3>{{12, 0, 0}, {19, 0, 0}, {99, 0, 0}})};
    record.types[3] = {{rotation_flags},
                       fixtures::geist_values(std::vector<Quaternion>{{0, 0, 0, 1}}),
                       fixtures::geist_values(std::vector<Quaternion>{{0, 0.6f, 0, 0.8f}})};
    return record;
}

// Shared checks for one hero_record segment placed at first_frame. At +5 the position is
// interpolated between 12 at +2 and 19 at +9: 12 + 7 * 3/7 = 15. The rotation at +5 is the exact
// key from slot 5.
void expect_hero_segment(const GeistEmulator& emulator, std::uint32_t first_frame) {
    SCOPED_TRACE(first_frame);
    const GeistKey* first = key_of(keys_on(emulator, first_frame), POSITION, GeistValueKind::Vector3);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(near(first->value, Vector3{10, 0, 0}));
    EXPECT_TRUE(
        near(key_of(keys_on(emulator, first_frame + 2), POSITION, GeistValueKind::Vector3)->value, Vector3{12, 0, 0}));
    EXPECT_TRUE(
        near(key_of(keys_on(emulator, first_frame + 9), POSITION, GeistValueKind::Vector3)->value, Vector3{19, 0, 0}));
    // Interpolated between the keys.
    EXPECT_TRUE(near(key_of(keys_on(emulator, first_frame + 5), POSITION, GeistValueKind::Vector3)->value,
                     Vector3{15, 0, 0}, 1e-5f));
    EXPECT_TRUE(near(key_of(keys_on(emulator, first_frame + 5), ORIENTATION, GeistValueKind::Quaternion)->value,
                     Quaternion{0, 0.6f, 0, 0.8f}, 1e-4f));
}

TEST(GeistAsset, PackedBodyGivesConstantsResidentAndChunkSegments) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    GeistGame game;
    GeistPackedBody body{.frame_count = 40, .frame_rate = 24, .blocks = {hero_block()}};
    body.resident_segments = {{hero_record(10)}};
    body.chunk_segments = {{hero_record(20)}};
    auto built = fixtures::geist_packed_body(body);
    game.add_key_file(built.key_file);

    auto emulator = game.load(built.body, true);
    ASSERT_TRUE(emulator.has_value());
    EXPECT_EQ(emulator->frame_count, 40u);
    EXPECT_EQ(emulator->frame_rate, 24u);
    // Frame 0 holds the four constants. The animated WEIGHT descriptor yields no track, so frame
    // 12, which is keyed for position, has no weight key.
    const auto frame0 = keys_on(*emulator, 0);
    EXPECT_TRUE(near(key_of(frame0, POSITION, GeistValueKind::Vector3)->value, Vector3{1, 2, 3}));
    EXPECT_TRUE(near(key_of(frame0, WEIGHT, GeistValueKind::Float)->value, 0.5f));
    EXPECT_TRUE(near(key_of(frame0, ANGLE, GeistValueKind::Angle)->value, GeistAngle{0.6f, 0.8f}));
    EXPECT_TRUE(near(key_of(frame0, ORIENTATION, GeistValueKind::Quaternion)->value, Quaternion{}, 1e-4f));
    EXPECT_EQ(key_of(keys_on(*emulator, 12), WEIGHT, GeistValueKind::Float), nullptr);
    expect_hero_segment(*emulator, 10);
    expect_hero_segment(*emulator, 20);

    // The skeleton came through the base model: Spine hangs from Hips with its bind pose.
    ASSERT_EQ(emulator->nodes.size(), 3u);
    EXPECT_EQ(emulator->nodes[1].parent, 0u);
    EXPECT_EQ(emulator->nodes[0].bind_position, Vector3(0, 1, 0));
    auto animation = emulator->run();
    EXPECT_EQ(animation.frame_rate, 24.0f);
    EXPECT_FALSE(animation.curves.empty());
}

TEST(GeistAsset, AnimationOfALoadedAssetSavesAsKelp) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    GeistGame game;
    GeistPackedBody body{.frame_count = 40, .frame_rate = 24, .blocks = {hero_block()}};
    body.resident_segments = {{hero_record(10)}};
    body.chunk_segments = {{hero_record(20)}};
    auto built = fixtures::geist_packed_body(body);
    game.add_key_file(built.key_file);
    // A "geistanim" entry's body starts at byte 81.
    quarn::ByteCursor entry(fixtures::geistanim_entry(true, 0x12345678, SIGNATURE, built.body));
    ASSERT_TRUE(entry.seek(quarn::SeekFrom::Start, 81));
    GeistBudget budget;
    // The character is read with the same budget the animation load then spends from, and is
    // passed to that load.
    auto character = read_geist_character(game.assets, MODEL_ID, budget, 0);
    ASSERT_TRUE(character.has_value());
    auto emulator = load_geist_animation(game.entry, game.assets, entry, {.packed = true, .with_trailer = true},
                                         *character, budget);
    ASSERT_TRUE(emulator.has_value());
    const quarn::Animation animation = emulator->run();
    ASSERT_TRUE(animation.save(game.folder.path() / "walk"));

    // Reads the saved file back through the kelp reader and expects one anim node at 24 frames a
    // second.
    auto root = quarn::fixtures::read_kelp_root(game.folder.path() / "walk.kelp");
    ASSERT_TRUE(root) << root.error();
    const auto anim = root->children_with("anim");
    ASSERT_EQ(anim.size(), 1u);
    EXPECT_EQ(anim[0]->get("fr").floats(), std::vector<float>{24.0f});
    // Hips is bound to a position and an orientation: three translation components and a
    // rotation, keyed on all 40 frames; Spine and the origin are unbound.
    std::vector<std::string> components;
    for (const auto* curve : anim[0]->children_with("curv")) {
        EXPECT_EQ(curve->get("nn").strings, std::vector<std::string>{"hips"});
        EXPECT_EQ(curve->get("kb").count, 40u);
        components.push_back(curve->get("kp").strings.at(0));
    }
    EXPECT_EQ(components, (std::vector<std::string>{"tx", "ty", "tz", "rq"}));
}

TEST(GeistAsset, WithoutSegmentsOrTrailerOnlyConstantsAreRead) {
    GeistGame game;
    // With no segments and the trailer off, only frame 0 is keyed, by the four constants.
    auto built = fixtures::geist_packed_body({.frame_count = 7, .frame_rate = 30, .blocks = {hero_block()}});
    auto emulator = game.load(built.body, true, false);
    ASSERT_TRUE(emulator.has_value());
    EXPECT_EQ(emulator->frame_count, 7u);
    EXPECT_EQ(emulator->keys.size(), 1u);
    EXPECT_EQ(keys_on(*emulator, 0).size(), 4u);
}

TEST(GeistAsset, PlainBodyKeysEveryTrackOnEveryFrame) {
    GeistGame game("models/characters/hero/hero.bmd", false);
    // Each frame's words follow the tracks in order, 1, 2, 3 and 4 words, 10 in all: weight x,
    // angle 0,1, position x,2,3 and orientation 0,0,0,1. Frame 1 therefore gives position {1, 2,
    // 3}.
    GeistPlainBody body{
        .tracks = {{WEIGHT, 1}, {ANGLE, 2}, {POSITION, 3}, {ORIENTATION, 4}}, .frame_count = 2, .frame_rate = 60};
    for (int f = 0; f < 2; ++f) {
        const float x = static_cast<float>(f);
        body.words.insert(body.words.end(), {x, 0, 1, x, 2, 3, 0, 0, 0, 1});
    }
    auto emulator = game.load(fixtures::geist_plain_body(body), false);
    ASSERT_TRUE(emulator.has_value());
    EXPECT_EQ(emulator->frame_rate, 60u);
    EXPECT_EQ(emulator->nodes[1].parent, std::nullopt);  // no skeleton: not a base model
    const auto frame1 = keys_on(*emulator, 1);
    ASSERT_EQ(frame1.size(), 4u);
    EXPECT_EQ(key_of(frame1, POSITION, GeistValueKind::Vector3)->value, GeistValue(Vector3{1, 2, 3}));
    EXPECT_EQ(key_of(frame1, ORIENTATION, GeistValueKind::Quaternion)->value, GeistValue(Quaternion{}));

    // Zero frames with words present: the load succeeds and nothing is keyed.
    GeistPlainBody empty{.tracks = {{WEIGHT, 1}}, .words = {1, 2}, .frame_count = 0};
    emulator = game.load(fixtures::geist_plain_body(empty), false);
    ASSERT_TRUE(emulator.has_value());
    EXPECT_TRUE(emulator->keys.empty());
}

TEST(GeistAsset, PreviousEmulatorStateCarriesOver) {
    GeistGame game;
    GeistPlainBody first{.tracks = {{WEIGHT, 1}}, .words = {5}, .frame_count = 1, .frame_rate = 30};
    auto previous = game.load(fixtures::geist_plain_body(first), false);
    ASSERT_TRUE(previous.has_value());
    // Variable 0 is changed, then the emulator is moved into the second load. The variables
    // survive, while frame count and rate come from the new body.
    previous->variables[0].value = Vector3{7, 7, 7};
    GeistPlainBody second{.tracks = {{WEIGHT, 1}}, .words = {6, 7}, .frame_count = 2, .frame_rate = 12};
    auto next = game.load(fixtures::geist_plain_body(second), false, false, std::move(*previous));
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->frame_count, 2u);
    EXPECT_EQ(next->frame_rate, 12u);
    EXPECT_EQ(next->variables[0].value, GeistValue(Vector3{7, 7, 7}));
    EXPECT_EQ(keys_on(*next, 0), (std::vector<GeistKey>{{WEIGHT, 6.0f}}));  // 5 and 6 on one frame: the later wins
    EXPECT_EQ(keys_on(*next, 1), (std::vector<GeistKey>{{WEIGHT, 7.0f}}));
}

TEST(GeistAsset, UnsupportedCases) {
    struct Row {
        const char* name;
        std::function<void(GeistGame&)> change_game;
        std::function<std::vector<std::uint8_t>(GeistGame&)> body;
        bool packed;
        std::uint32_t signature = SIGNATURE;
    };
    // Bodies are built from the game so packed ones can register their key file. The "key file
    // absent" row builds a chunked body without doing so.
    auto plain = [](GeistPlainBody body) { return [body](GeistGame&) { return fixtures::geist_plain_body(body); }; };
    auto packed = [](GeistPackedBody body) {
        return [body](GeistGame& game) {
            auto built = fixtures::geist_packed_body(body);
            if (!built.key_file.empty()) game.add_key_file(built.key_file);
            return built.body;
        };
    };
    auto same = [](GeistGame&) {};
    // Each row breaks one thing in an otherwise loadable body: the signature, the model, skeleton
    // or identity asset, the track layout, a frame count of 65536 (one over 65535), or the chunk
    // data.
    const GeistPlainBody one_track{.tracks = {{WEIGHT, 1}}, .words = {1}, .frame_count = 1};
    const Row rows[] = {
        {"unknown signature", same, plain(one_track), false, 0x11111111},
        {"model absent", [](GeistGame& g) { g.assets.erase(MODEL_ID); }, plain(one_track), false},
        {"model of another kind", [](GeistGame& g) { g.assets.insert_or_assign(MODEL_ID, Asset{SkeletonRecord{}}); },
         plain(one_track), false},
        {"skeleton absent", [](GeistGame& g) { g.assets.erase(name_hash("skeletons/hero")); }, plain(one_track), false},
        {"identity absent",
         [](GeistGame& g) {
             // Identity assets are keyed by the hash of geistidentity/<identity name>/None, so
             // erasing that hash removes the main character's identity.
             g.assets.erase(name_hash(
                 fmt::format("geistidentity/{}/None", geist_identity_name("models/characters/hero/hero.bmd"))));
         },
         plain(one_track), false},
        {"repeated track count differs", same,
         plain({.tracks = {{WEIGHT, 1}}, .words = {1}, .frame_count = 1, .repeated_track_count = 2}), false},
        {"track type 5", same, plain({.tracks = {{WEIGHT, 5}}, .words = {1, 2, 3, 4, 5}, .frame_count = 1}), false},
        {"frame count above 65535", same, plain({.tracks = {}, .frame_count = 65536}), false},
        {"key file absent", same,
         [](GeistGame&) {
             GeistPackedBody body{.frame_count = 1, .blocks = {hero_block()}, .chunk_segments = {{hero_record(0)}}};
             return fixtures::geist_packed_body(body).body;
         },
         true},
        {"chunk index past the chunks", same,
         packed({.frame_count = 1, .blocks = {hero_block()}, .chunk_segments = {{hero_record(0)}}, .chunk_index = 1}),
         true},
    };
    // The decoder is set once for the packed rows that decompress chunks. Each row gets a fresh
    // GeistGame so its change does not leak into later rows.
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeistGame game;
        row.change_game(game);
        auto body = row.body(game);
        auto loaded = game.load(body, row.packed, true, std::nullopt, row.signature);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(loaded.error().is<ReadError::Unsupported>());
    }
}

TEST(GeistAsset, ChunkThatDoesNotDecodeIsADecompressionError) {
    // The failing decoder makes the chunk's decompression fail, which must surface as a
    // Decompression error, not Unsupported.
    ScopedOodleDecoder decoder(fixtures::failing_decoder());
    GeistGame game;
    auto built =
        fixtures::geist_packed_body({.frame_count = 1, .blocks = {hero_block()}, .chunk_segments = {{hero_record(0)}}});
    game.add_key_file(built.key_file);
    auto loaded = game.load(built.body, true);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().is<ReadError::Decompression>());
}

TEST(GeistAsset, KeysBeyondAnyRealAssetAreRefused) {
    // 400 variables keyed at frame 0 and again far on: few bytes, but interpolation would fill
    // every frame between for each of them.
    auto body = [](std::uint16_t far_frame) {
        GeistBlock block;
        for (std::uint32_t h = 0; h < 400; ++h) {
            block.constant_tracks.push_back({h, {1, 0, 0, 0}});
            block.animated_tracks.push_back({h, {1, 0, 0, 0}});
        }
        block.constants[0] = fixtures::geist_values(std::vector<Vector3>(400, Vector3{}));
        GeistSegmentRecord far{.first_frame = far_frame, .frame_count = 1};
        // One flag byte of 0 per track and no animated values, so each track is keyed only by its
        // first value at far_frame.
        far.types[0] = {std::vector<std::vector<std::uint8_t>>(400, std::vector<std::uint8_t>{0}),
                        fixtures::geist_values(std::vector<Vector3>(400, Vector3{1, 1, 1})),
                        {}};
        return fixtures::geist_packed_body({.frame_count = 100, .blocks = {block}, .resident_segments = {{far}}}).body;
    };
    GeistGame game;
    // far_frame 99 lies inside the 100 frames and loads. With 65000, interpolation would cover
    // some 65000 frames for each of 400 variables, so the load is refused as Unsupported.
    EXPECT_TRUE(game.load(body(99), true, false).has_value());
    auto refused = game.load(body(65000), true, false);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is<ReadError::Unsupported>());
}

// `tracks` Vector3 tracks named from `first_name` on, keyed at frame 0 by a constant and again at
// `last` by a one-frame segment.
GeistPackedBody keyed_again_at(std::uint16_t frame_count, std::uint16_t last, std::uint32_t tracks,
                               std::uint32_t first_name = 0) {
    // Track names are consecutive hashes from first_name, so a first_name that no variable has
    // leaves every track unknown to the graph.
    GeistBlock block;
    for (std::uint32_t h = first_name; h < first_name + tracks; ++h) {
        block.constant_tracks.push_back({h, {1, 0, 0, 0}});
        block.animated_tracks.push_back({h, {1, 0, 0, 0}});
    }
    block.constants[0] = fixtures::geist_values(std::vector<Vector3>(tracks, Vector3{}));
    GeistSegmentRecord again{.first_frame = last, .frame_count = 1};
    again.types[0] = {std::vector<std::vector<std::uint8_t>>(tracks, std::vector<std::uint8_t>{0}),
                      fixtures::geist_values(std::vector<Vector3>(tracks, Vector3{1, 1, 1})),
                      {}};
    return {.frame_count = frame_count, .blocks = {block}, .resident_segments = {{again}}};
}

TEST(GeistAsset, KeysUpToTheFrameCountAreTaken) {
    GeistGame game;
    // With 10 frames and the second key at frame 10, frames 0 to 10 give 11 keys. A key at the
    // frame count itself is accepted, while HostileBodiesEndInTheirErrors refuses one at frame 11.
    auto emulator = game.load(fixtures::geist_packed_body(keyed_again_at(10, 10, 1)).body, true, false);
    ASSERT_TRUE(emulator.has_value());
    EXPECT_EQ(emulator->interpolated_key_count().keys, 11u);
    EXPECT_EQ(keys_on(*emulator, 10).size(), 1u);
}

// Small bodies and graphs that would make a great deal of work or memory: each is refused as
// soon as what it claims is known.
TEST(GeistAsset, HostileBodiesEndInTheirErrors) {
    struct Row {
        const char* name;
        std::optional<fixtures::GeistGraph> identity;  // none: the main character's
        std::function<std::vector<std::uint8_t>(GeistGame&)> body;
        ReadError error;
    };
    // Each row expects an exact error: overlap when table data would be read again, memory past
    // 400 MiB, or work past about 2 s. The two frame-count rows expect a bare Unsupported.
    const ReadError overlap(
        quarn::IoError{quarn::IoErrorKind::InvalidData, "geist tables overlap: their data would be read again"});
    auto packed = [](GeistPackedBody body) {
        return [body](GeistGame&) { return fixtures::geist_packed_body(body).body; };
    };
    const ReadError memory(
        ReadError::Unsupported{"a geist load that would take more than 400 MiB of memory at once"});
    const ReadError work(ReadError::Unsupported{
        "a geist entry whose work would take more than about 2 s, or more than a microsecond for each key it records"});
    fixtures::GeistGraph busy;
    busy.opcodes.assign(5000, {0x77B281AD});  // Transform: no constants, no operands
    // Worked sizes: 300 tracks interpolated over frames 0 to 65535 make 300 * 65536 = 19,660,800
    // keys, past the memory bound. 200 joints over 65535 frames cross it too, while the
    // 5000-opcode graph over 65535 frames crosses the work bound instead.
    const Row rows[] = {
        {"every block and segment the same bytes", std::nullopt,
         [](GeistGame&) { return fixtures::geist_fan_out_body(1024, 1024); }, overlap},
        {"every block the same bytes", std::nullopt, [](GeistGame&) { return fixtures::geist_fan_out_body(64, 1); },
         overlap},
        {"every chunk the same stored bytes", std::nullopt,
         [](GeistGame& game) {
             GeistPackedBody body{.frame_count = 30, .blocks = {hero_block()}, .chunk_offset = 5};
             body.chunk_segments.assign(8, {hero_record(0)});
             auto built = fixtures::geist_packed_body(body);
             // The key file holds the stored bytes of one chunk; all eight records name them.
             const auto one_chunk = fixtures::stand_in_compress(built.chunks[0]).size();
             // The key file is cut at the 5-byte chunk offset plus one chunk's compressed size, so
             // eight chunks cannot lie end to end and must share bytes.
             game.add_key_file({built.key_file.begin(), built.key_file.begin() + 5 + std::ptrdiff_t(one_chunk)});
             return built.body;
         },
         overlap},
        {"a key far past the frame count", std::nullopt, packed(keyed_again_at(10, 65000, 1)),
         ReadError::Unsupported{}},
        {"a key one frame past the frame count", std::nullopt, packed(keyed_again_at(10, 11, 1)),
         ReadError::Unsupported{}},
        {"interpolation beyond the memory bound", std::nullopt, packed(keyed_again_at(65535, 65535, 300)), memory},
        {"all frames claimed by a body of no tracks, for many joints", fixtures::many_joint_identity(200),
         packed({.frame_count = 65535}), memory},
        {"all frames claimed for a graph of many opcodes", busy, packed({.frame_count = 65535}), work},
    };
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GeistGame game;
        if (row.identity) game.set_identity(*row.identity);
        // row.body runs with the game first so it can add key files. set_identity replaces the
        // main character's graph before the load.
        auto loaded = game.load(row.body(game), true);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), row.error);
    }
}

TEST(GeistAsset, TheCharacterCountsTowardsTheMemoryOfAnEntrysLoad) {
    // 250 tracks interpolated over every frame fit the memory bound, so the entry is refused for
    // its work; beside an identity graph of 40 MiB they do not fit, which is found first.
    fixtures::GeistGraph large = fixtures::many_joint_identity(1);
    large.variables.push_back({0x30000, 1, 2, std::string(40 << 20, 'w')});
    const auto entry = fixtures::geistanim_entry(true, 0x12345678, SIGNATURE,
                                                 fixtures::geist_packed_body(keyed_again_at(65535, 65535, 250)).body);
    const ReadError work(ReadError::Unsupported{
        "a geist entry whose work would take more than about 2 s, or more than a microsecond for each key it records"});
    const ReadError memory(ReadError::Unsupported{"a geist load that would take more than 400 MiB of memory at once"});
    for (const bool beside_large_graph : {false, true}) {
        SCOPED_TRACE(beside_large_graph);
        GeistGame game;
        if (beside_large_graph) game.set_identity(large);
        // The location gets the game's entry name so that load_geistanim reads character and body
        // as one load, and the character's memory counts toward it.
        ResourceLocation location = fixtures::probe_entry(game.folder, "geistanim", entry);
        location.name = game.entry.name;
        auto loaded = load_geistanim(location, game.assets);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error(), beside_large_graph ? memory : work);
    }
}

// Once an entry has spent its 2 s besides the runs, a body loads only while its keys earn their
// reading: one key a variable and frame that the run applies, read or made by interpolation.
TEST(GeistAsset, OnlyKeysTheRunAppliesPayForTheirReading) {
    constexpr std::uint32_t FRAMES = 1000;
    constexpr std::uint32_t ABSENT = 0x99;  // the name of no variable
    constexpr std::uint64_t SLACK = 100'000;
    const ReadError refused(ReadError::Unsupported{
        "geist key data that would take more than about 2 s to read, beyond a microsecond for each key the runs use"});
    // plain keys `tracks` copies of one name on every frame. packed keys one track at frame 0 and
    // again at frame 999, so interpolation fills all 1000 frames.
    auto plain = [](std::uint32_t name, std::uint32_t tracks, std::uint32_t frames) {
        GeistPlainBody body{.tracks = std::vector<fixtures::GeistPlainTrack>(tracks, {name, 1}),
                            .words = std::vector<float>(std::size_t{tracks} * frames, 0.5f),
                            .frame_count = frames};
        return fixtures::geist_plain_body(body);
    };
    auto packed = [](std::uint32_t name) {
        return fixtures::geist_packed_body(keyed_again_at(FRAMES, FRAMES - 1, 1, name)).body;
    };
    struct Row {
        const char* what;
        std::vector<std::uint8_t> body;
        bool packed;
        std::optional<ReadError> error;
    };
    // 1000 keys that the run applies, one per frame of a known variable, load. The same count
    // piled onto one frame, or put on a name the graph lacks, is refused.
    const Row rows[] = {
        {"a variable keyed on every frame", plain(WEIGHT, 1, FRAMES), false, std::nullopt},
        {"as many keys of it piled onto one frame", plain(WEIGHT, FRAMES, 1), false, refused},
        {"a name the graph lacks keyed on every frame", plain(ABSENT, 1, FRAMES), false, refused},
        {"a variable interpolated over every frame", packed(POSITION), true, std::nullopt},
        {"a name the graph lacks interpolated over every frame", packed(ABSENT), true, refused},
    };
    GeistGame game;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        GeistBudget budget;
        // Use up the run time and all but SLACK of the base work. What remains is the margin each
        // row's reading must earn back through keys the run applies.
        ASSERT_TRUE(budget.spend_run({0, 5'000'000}));
        ASSERT_TRUE(budget.spend_work(GeistBudget::BASE_WORK - SLACK));
        auto character = read_geist_character(game.assets, MODEL_ID, budget, 0);
        ASSERT_TRUE(character.has_value());
        quarn::ByteCursor cursor(row.body);
        auto loaded =
            load_geist_animation(game.entry, game.assets, cursor,
                                 {.packed = row.packed, .with_trailer = false, .runs = false}, *character, budget);
        if (row.error) {
            ASSERT_FALSE(loaded.has_value());
            EXPECT_EQ(loaded.error(), *row.error);
        } else {
            EXPECT_TRUE(loaded.has_value());
        }
    }
}

TEST(GeistAsset, BodiesOnTheSafeSideOfEachBoundLoad) {
    GeistGame game;
    // One block and one segment share no bytes, unlike the fan-out bodies refused for overlap.
    EXPECT_TRUE(game.load(fixtures::geist_fan_out_body(1, 1), true).has_value());

    // 150 joints bound in position and orientation record 300 keys a frame: 2,000 frames fit.
    game.set_identity(fixtures::many_joint_identity(150));
    // A packed body of no tracks over 2000 frames: the recorded keys come from the bound joints,
    // 300 * 2000 = 600,000.
    auto emulator = game.load(fixtures::geist_packed_body({.frame_count = 2000}).body, true);
    ASSERT_TRUE(emulator.has_value());
    EXPECT_EQ(emulator->recorded_key_count(), 300u * 2000u);
}

TEST(GeistAsset, EveryTruncationFailsWithoutACrash) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    GeistGame game;
    GeistPackedBody body{.frame_count = 30,
                         .blocks = {hero_block()},
                         .resident_segments = {{hero_record(3)}},
                         .chunk_segments = {{hero_record(12)}}};
    auto built = fixtures::geist_packed_body(body);
    game.add_key_file(built.key_file);
    // Eight words: 2 frames of weight (1 word) and position (3 words).
    GeistPlainBody plain{.tracks = {{WEIGHT, 1}, {POSITION, 3}}, .words = {1, 2, 3, 4, 5, 6, 7, 8}, .frame_count = 2};
    // The plain body ends in 12 bytes that are stepped over, not read: a cut there still loads.
    struct Body {
        std::vector<std::uint8_t> bytes;
        bool packed;
        std::size_t unread_tail;
    };
    // The full body must load first, so a failing prefix can only be down to the cut. Every prefix
    // short of the unread tail must fail with an unexpected end of file Io error.
    for (const Body& body : {Body{built.body, true, 0}, Body{fixtures::geist_plain_body(plain), false, 12}}) {
        ASSERT_TRUE(game.load(body.bytes, body.packed).has_value());
        // Lengths run from 0 up to the start of the unread tail. A cut inside the plain body's 12
        // stepped-over bytes still loads, so those lengths are left out.
        for (std::size_t length = 0; length < body.bytes.size() - body.unread_tail; ++length) {
            SCOPED_TRACE(length);
            auto loaded =
                game.load({body.bytes.begin(), body.bytes.begin() + static_cast<std::ptrdiff_t>(length)}, body.packed);
            ASSERT_FALSE(loaded.has_value());
            ASSERT_NE(loaded.error().get_if<ReadError::Io>(), nullptr);
            EXPECT_EQ(loaded.error().get_if<ReadError::Io>()->error, quarn::IoError::unexpected_eof());
        }
    }
}

}  // namespace
}  // namespace ombrel
