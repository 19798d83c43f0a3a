/*
 * Tests for the animation readers: packed rotations unpacked to quaternions, index runs and key
 * masks read from a ByteCursor, and decode_animation turning fixture resources into curves for a
 * three-bone skeleton. Fixture AnimResource values are built into entry bytes, and for compressed
 * resources into a Raw File too, which decode reaches through an AssetTable keyed by the
 * animation's name. Compressed cases need a decoder installed with ScopedOodleDecoder first.
 * Failures are checked by kind: SHORT when bytes run out, Unsupported, Decompression, or out of
 * memory when the data asks for more than it can hold.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "src/archive/oodle_decompress.hpp"
#include "src/readers/animation_asset.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/tests/fixtures/anim_resources.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/memset_stream.hpp"
#include "src/tests/fixtures/peak_memory.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using fixtures::AnimBinding;
using fixtures::AnimBlock;
using fixtures::AnimBytes;
using fixtures::AnimResource;
using fixtures::index_runs;
using fixtures::packed_rotations;
using fixtures::vector3_values;
using quarn::AnimationCurve;
using quarn::AnimationCurveKind;
using quarn::AnimationCurveMode;
using quarn::AnimationKey;
using quarn::ByteCursor;
using quarn::Quaternion;
using quarn::Vector3;

// Every read that runs out of bytes is expected to fail with exactly this error, whatever it was
// reading.
const ReadError SHORT = quarn::IoError::unexpected_eof();

// Packed rotations (three words, first word lowest) with exact unpacked values.
constexpr std::uint64_t IDENTITY = 0x4000'4000'4000;  // (0, 0, 0, 1)
// TURN_Z and TURN_Y differ from IDENTITY only in the lowest and the middle word respectively.
constexpr std::uint64_t TURN_Z = 0x4000'4000'C000;    // (0, 0, 1, 0)
constexpr std::uint64_t TURN_Y = 0x4000'C000'4000;    // (0, 1, 0, 0)

TEST(AnimationPackedRotation, Unpacks) {
    struct Case {
        std::uint64_t packed;
        Quaternion expected;
    };
    const float half = 0.5f * 0.70710677f;  // word 0x6000
    // The comparison is exact, so each expected quaternion must come out of unpack_quaternion with
    // no rounding. In the two cases built on half, the rebuilt component is sqrt(1 - half²), which
    // keeps the quaternion at unit length.
    const Case cases[] = {
        {IDENTITY, {0, 0, 0, 1}},
        {TURN_Z, {0, 0, 1, 0}},
        {TURN_Y, {0, 1, 0, 0}},
        {0x4000'C000'C000, {1, 0, 0, 0}},
        {0xC000'4000'4000, {0, 0, 0, 1}},  // bit 15 of the third word is not read
        {0x4000'4000'6000, {half, 0, 0, std::pow(1.0f - half * half, 0.5f)}},
        {0x4000'6000'C000, {half, 0, std::pow(1.0f - half * half, 0.5f), 0}},
    };
    for (const auto& c : cases) {
        // The packed value is traced in hex so that a failing case can be told apart from the
        // others.
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        EXPECT_EQ(unpack_quaternion(c.packed), c.expected);
    }
    // All three stored components at -1/sqrt(2): the rebuilt one has no real value.
    EXPECT_TRUE(std::isnan(unpack_quaternion(0).w));
}

// The first byte is the number of entries wanted. A byte with 0x80 set adds that many absent
// entries (0xFFFF) from its low bits. Any other byte is a run length followed by a base byte. For
// example, {5, 0x82, 3, 10, 99} gives two absent entries, then 10, 11 and 12; 99 is never read, so
// the cursor stops at 4.
TEST(AnimationIndexRuns, ReadsRunsUntilTheCountIsReached) {
    struct Case {
        const char* what;
        AnimBytes data;
        std::optional<std::vector<std::uint16_t>> entries;  // none: the read fails short
        std::uint64_t end;
    };
    // There are 511 absent entries: 127 + 127 + 2 brings the 8-bit total to 0, and 127 + 127 + 1
    // more ends it at 255, which is the count wanted.
    std::vector<std::uint16_t> wrapped(127 + 127 + 2 + 127 + 127 + 1, 0xFFFF);
    // The last run is kept whole even past the count, and its values go above 255. Runs of length
    // 0, and 0x80, add nothing, yet a zero-length run still takes its base byte, as 7 does here.
    const Case cases[] = {
        {"absent entries then indices", {5, 0x82, 3, 10, 99}, {{0xFFFF, 0xFFFF, 10, 11, 12}}, 4},
        {"empty runs read on", {2, 0x80, 0, 7, 2, 254}, {{254, 255}}, 6},
        {"the last run overshoots", {2, 3, 254}, {{254, 255, 256}}, 3},
        {"no entries", {0, 1, 2}, {{}}, 1},
        {"the 8-bit total wraps", {255, 0xFF, 0xFF, 0x82, 0xFF, 0xFF, 0x81}, wrapped, 7},
        {"runs cut short", {4, 2, 1}, std::nullopt, 3},
        {"a base byte missing", {4, 2}, std::nullopt, 2},
        {"nothing", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor(c.data);
        // On failure the read gives SHORT, and the cursor is left at the end of the data.
        auto entries = read_index_runs(cursor);
        if (c.entries) {
            ASSERT_TRUE(entries.has_value());
            EXPECT_EQ(*entries, *c.entries);
        } else {
            ASSERT_FALSE(entries.has_value());
            EXPECT_EQ(entries.error(), SHORT);
        }
        // The end position is checked in every case, so both the bytes a successful read leaves
        // unread and the place a failed read stopped are fixed.
        EXPECT_EQ(cursor.position(), c.end);
    }
}

// Flags are numbered from the highest bit of the first byte. In 0xA0, bits 7 and 5 are flags 0 and
// 2. Each track takes `length` bytes, so the second byte of `one` is left unread.
TEST(AnimationKeyMasks, ReadHighestBitFirst) {
    // Each track's set flags, below a limit, and how many flags its mask sets in all.
    auto flags = [](ByteCursor& cursor, std::uint64_t count, std::uint16_t length, bool reverse, std::uint64_t limit) {
        // Each mask is read first, and tracks are only walked when the read worked. After a failed
        // read the lambda returns no tracks, so the comparison fails.
        auto masks = read_key_masks(cursor, count, length, reverse);
        EXPECT_TRUE(masks.has_value());
        std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>> tracks;
        for (std::size_t t = 0; t < count && masks; ++t) {
            std::vector<std::uint64_t> set;
            masks->for_each_set(t, limit, [&](std::uint64_t i) { set.push_back(i); });
            tracks.emplace_back(std::move(set), masks->count(t));
        }
        return tracks;
    };
    using Tracks = std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>>;
    ByteCursor one({0xA0, 0xFF});
    EXPECT_EQ(flags(one, 1, 1, false, 8), (Tracks{{{0, 2}, 2}}));
    EXPECT_EQ(one.position(), 1u);

    // For two tracks of two bytes, 0x01 0x80 sets flags 7 and 8, and 0x03 0x40 sets flags 6, 7 and
    // 9.
    ByteCursor two({0x01, 0x80, 0x03, 0x40});
    EXPECT_EQ(flags(two, 2, 2, false, 16), (Tracks{{{7, 8}, 2}, {{6, 7, 9}, 3}}));
    // The same two bytes read in reverse give flags 0 and 15, where forward order gave 7 and 8.
    ByteCursor reversed({0x01, 0x80});
    EXPECT_EQ(flags(reversed, 1, 2, true, 16), (Tracks{{{0, 15}, 2}}));
    // Flags at or past the limit are counted but not visited.
    ByteCursor limited({0x01, 0x80});
    // With a limit of 15, flag 15 is left out of the visit but still counted, so the count stays
    // at 2.
    EXPECT_EQ(flags(limited, 1, 2, true, 15), (Tracks{{{0}, 2}}));

    // Too few bytes, also when count x length overflows: nothing is made, the cursor ends up at the end.
    for (std::uint64_t count : {std::uint64_t{3}, std::uint64_t{1} << 62}) {
        // Three tracks of two bytes need six of the five bytes given. A count of 1 << 62 must also
        // end in SHORT, not in some other error.
        ByteCursor short_data({1, 2, 3, 4, 5});
        auto masks = read_key_masks(short_data, count, 2, false);
        ASSERT_FALSE(masks.has_value());
        EXPECT_EQ(masks.error(), SHORT);
        EXPECT_EQ(short_data.position(), 5u);
    }
}

// A skeleton of three bones, the middle one unnamed, under signature 0x1111'2222'3333'4444.
LoadedSkeleton three_bones() {
    LoadedSkeleton loaded;
    // This signature is what the fixture bindings match against. The
    // FirstRecordSharingASignatureWordChoosesTheLists test varies the bindings' side of it.
    loaded.signature = 0x1111'2222'3333'4444;
    for (const char* name : {"root", "", "spine"}) {
        quarn::Bone bone;
        // The middle bone keeps no name; the constant test expects its curve under "quarn_bone_1".
        if (*name) bone.name = name;
        loaded.skeleton.bones.push_back(bone);
    }
    return loaded;
}

// The entry's data positioned behind the skeleton name, as read_animation hands it on.
ReadResult<quarn::Animation> decode(const AnimBytes& entry, const AssetTable& assets = {},
                                    const std::string& name = "anims/run.anim") {
    ByteCursor data(entry);
    // Even a zero-byte entry fails here with the name read's own error, which is SHORT when the
    // cut-short test trims everything.
    if (auto skeleton_name = data.read_sized_string(); !skeleton_name) return std::unexpected(skeleton_name.error());
    AnimationRecord record;
    // The default name matches the one raw_file_table files the embedded Raw File under, so
    // compressed entries find it.
    record.location.name = name;
    return decode_animation(data, three_bones(), record, assets);
}

template <class Value>
std::vector<AnimationKey<Value>> keys_of(const AnimationCurve& curve) {
    // The keys are copied into a vector so that they can be compared whole with EXPECT_EQ.
    auto keys = curve.template keys<Value>();
    return {keys.begin(), keys.end()};
}

// The three lists name bone 0, an absent entry and bone 1; then bones 2 and 7; then bone 0. Each
// value gives one key at frame 0. The absent entry takes no rotation, and bone 7, beyond the
// skeleton, makes no curve. The curves follow the order of the lists.
TEST(AnimationDecode, ConstantCurvesOnly) {
    AnimResource anim{
        .flags = 1,
        .frame_count = 0,
        .frame_rate = 24,
        .bindings = {AnimBinding{.signature = 0x1111'2222'3333'4444,
                                 .lists = {index_runs({0, 0xFFFF, 1}), index_runs({2, 7}), index_runs({0})}}},
        .constants = {packed_rotations({TURN_Z, TURN_Y}), vector3_values({{1, 2, 3}}), vector3_values({{4, 5, 6}})},
    };
    auto animation = decode(fixtures::anim_resource(anim).entry);
    ASSERT_TRUE(animation.has_value());
    EXPECT_EQ(animation->frame_rate, 24.0f);
    EXPECT_FALSE(animation->looping);
    EXPECT_EQ(animation->up_axis, quarn::UpAxis::Z);
    EXPECT_TRUE(animation->mode_overrides.empty());

    const auto& curves = animation->curves;
    // The four curves are two rotations, one scale for bone 2 and one translation for bone 0. Bone
    // 7's entry adds none.
    ASSERT_EQ(curves.size(), 4u);
    const AnimationCurve expected[] = {
        {AnimationCurveKind::Rotation, "root", AnimationCurveMode::Additive},
        {AnimationCurveKind::Rotation, "quarn_bone_1", AnimationCurveMode::Additive},
        {AnimationCurveKind::Scale, "spine", AnimationCurveMode::Additive},
        {AnimationCurveKind::Translation, "root", AnimationCurveMode::Additive},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(curves[i].kind(), expected[i].kind());
        EXPECT_EQ(curves[i].name(), expected[i].name());
        EXPECT_EQ(curves[i].mode(), expected[i].mode());
    }
    EXPECT_EQ(keys_of<Quaternion>(curves[0]), (std::vector<AnimationKey<Quaternion>>{{{0, 0, 1, 0}, 0}}));
    EXPECT_EQ(keys_of<Quaternion>(curves[1]), (std::vector<AnimationKey<Quaternion>>{{{0, 1, 0, 0}, 0}}));
    EXPECT_EQ(keys_of<Vector3>(curves[2]), (std::vector<AnimationKey<Vector3>>{{{1, 2, 3}, 0}}));
    EXPECT_EQ(keys_of<Vector3>(curves[3]), (std::vector<AnimationKey<Vector3>>{{{4, 5, 6}, 0}}));
}

// Bone 0 rotates in two blocks; bone 2 moves in the second; an absent entry and bone 9 (beyond the
// skeleton) carry masks but no values.
AnimResource animated(bool compressed) {
    // The first block covers frames 100 to 109 and the second covers 110 to 112. In each, `first`
    // is the key at the block's first frame, and each mask flag adds a `further` value at that
    // flag's frame offset.
    AnimBlock first{.first_frame = 100, .frame_count = 10};
    // The mask 0x80 0x40 sets flags 0 and 9, which puts TURN_Y at frame 100 and TURN_Z at 109,
    // after IDENTITY at 100. The all-set second mask belongs to the absent entry.
    first.properties[0] = {.masks = {{0x80, 0x40}, {0xFF, 0xFF}},
                           .first = packed_rotations({IDENTITY}),
                           .further = packed_rotations({TURN_Y, TURN_Z})};
    // No flags are set, so the bone moves only by its first value, at frame 100.
    first.properties[2] = {.masks = {{0x00, 0x00}, {0xFF, 0xFF}}, .first = vector3_values({{7, 7, 7}})};
    AnimBlock second{.first_frame = 110, .frame_count = 3};
    second.properties[0] = {
        .masks = {{0x20}, {0xFF}}, .first = packed_rotations({TURN_Z}), .further = packed_rotations({IDENTITY})};
    // 0xE0 sets flags 0, 1 and 2, giving keys at frames 110, 111 and 112 after {1,1,1} at 110.
    second.properties[2] = {.masks = {{0xE0}, {0xFF}},
                            .first = vector3_values({{1, 1, 1}}),
                            .further = vector3_values({{2, 0, 0}, {3, 0, 0}, {4, 0, 0}})};
    // Keys only a block past the block count would add.
    AnimBlock ignored{.first_frame = 500, .frame_count = 1};
    // This block holds a key for frame 500, which no expected curve contains.
    ignored.properties[0] = {
        .masks = {{0x80}, {0x80}}, .first = packed_rotations({TURN_Z}), .further = packed_rotations({TURN_Z})};
    // Lists 3 and 5 pair with properties 0 and 2; the expected curves show them as rotation and
    // translation.
    return AnimResource{
        .flags = static_cast<std::uint16_t>(compressed ? 0x8000 : 0),
        .frame_count = 13,
        .block_count = 2,
        .bindings = {AnimBinding{.signature = 0x1111'2222'3333'4444,
                                 .lists = {AnimBytes{}, AnimBytes{}, AnimBytes{}, index_runs({0, 0xFFFF}), AnimBytes{},
                                           index_runs({2, 9})}}},
        .blocks = {first, second, ignored},
        .block_chunks = {1, 0},
    };
}

// The embedded Raw File of a compressed anim entry, in a table of its own.
AssetTable raw_file_table(const fixtures::GameFolder& folder, const AnimBytes& raw_file, const std::string& anim_name) {
    // The Raw File is given the name anim_raw_file_name derives from the animation's name. The
    // lookup finds it under that name, which is why a different animation name fails to find it.
    RawFileRecord record{.location = fixtures::probe_entry(folder, "rs_emb_sfile", raw_file),
                         .type_name = "rs_emb_sfile"};
    record.location.name = fixtures::anim_raw_file_name(anim_name);
    AssetTable table;
    Asset asset{record};
    table.emplace(asset.id(), asset);
    return table;
}

TEST(AnimationDecode, FrameBlocksPlainAndCompressed) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    fixtures::GameFolder folder;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        const auto built = fixtures::anim_resource(animated(compressed));
        // The plain resource needs no table. The compressed one can only be read through its
        // embedded Raw File.
        const AssetTable assets = compressed ? raw_file_table(folder, built.raw_file, "anims/run.anim") : AssetTable{};
        auto animation = decode(built.entry, assets);
        ASSERT_TRUE(animation.has_value());
        // Flags 0 and 0x8000 both give Absolute curves, where the constant test's flags of 1 gave
        // Additive. Only bone 0's rotation and bone 2's translation carry values.
        ASSERT_EQ(animation->curves.size(), 2u);
        const AnimationCurve& rotation = animation->curves[0];
        EXPECT_EQ(rotation.kind(), AnimationCurveKind::Rotation);
        EXPECT_EQ(rotation.name(), "root");
        EXPECT_EQ(rotation.mode(), AnimationCurveMode::Absolute);
        // The same keys are expected plain and compressed, so the compressed path must rebuild the
        // same blocks.
        EXPECT_EQ(keys_of<Quaternion>(rotation), (std::vector<AnimationKey<Quaternion>>{
                                                     {{0, 0, 0, 1}, 100},
                                                     {{0, 1, 0, 0}, 100},
                                                     {{0, 0, 1, 0}, 109},
                                                     {{0, 0, 1, 0}, 110},
                                                     {{0, 0, 0, 1}, 112},
                                                 }));
        const AnimationCurve& translation = animation->curves[1];
        EXPECT_EQ(translation.kind(), AnimationCurveKind::Translation);
        EXPECT_EQ(translation.name(), "spine");
        EXPECT_EQ(keys_of<Vector3>(translation), (std::vector<AnimationKey<Vector3>>{
                                                     {{7, 7, 7}, 100},
                                                     {{1, 1, 1}, 110},
                                                     {{2, 0, 0}, 110},
                                                     {{3, 0, 0}, 111},
                                                     {{4, 0, 0}, 112},
                                                 }));
    }
}

TEST(AnimationDecode, FirstRecordSharingASignatureWordChoosesTheLists) {
    // Three bindings are checked in order. Bone 0 is chosen through the first, bone 2 through the
    // second and bone 1 through the third.
    auto anim_with = [](std::uint64_t first_signature) {
        AnimResource anim{.frame_count = 0,
                          .bindings = {AnimBinding{.signature = first_signature, .lists = {index_runs({0})}},
                                       AnimBinding{.signature = 0x1111'2222'0000'0000, .lists = {index_runs({2})}},
                                       AnimBinding{.signature = 0x0000'0000'3333'4444, .lists = {index_runs({1})}}},
                          .constants = {packed_rotations({IDENTITY})}};
        return fixtures::anim_resource(anim).entry;
    };
    struct Case {
        std::uint64_t first_signature;
        const char* bone;
    };
    // The first binding wins when either 32-bit half equals the same half of the skeleton's
    // signature. With the halves swapped it matches neither, so the second binding, whose high
    // half matches, chooses spine.
    for (const Case c : {Case{0x1111'2222'3333'4444, "root"}, Case{0x9999'9999'3333'4444, "root"},
                         Case{0x1111'2222'9999'9999, "root"}, Case{0x3333'4444'1111'2222, "spine"}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first_signature);
        auto animation = decode(anim_with(c.first_signature));
        ASSERT_TRUE(animation.has_value());
        ASSERT_EQ(animation->curves.size(), 1u);
        EXPECT_EQ(animation->curves[0].name(), c.bone);
    }

    // A lone binding that matches in neither half leaves no lists, and the decode answers
    // Unsupported.
    AnimResource unmatched{.frame_count = 0, .bindings = {AnimBinding{.signature = 0x3333'4444'1111'2222}}};
    EXPECT_EQ(decode(fixtures::anim_resource(unmatched).entry).error(), ReadError::Unsupported{});
}

TEST(AnimationDecode, CompressedDataThatCannotBeHad) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    fixtures::GameFolder folder;
    const std::string name = "anims/run.anim";
    const auto built = fixtures::anim_resource(animated(true));
    const AssetTable raw_files = raw_file_table(folder, built.raw_file, name);

    // With no table there is no Raw File; with another animation name, the name looked up differs.
    EXPECT_EQ(decode(built.entry, {}, name).error(), ReadError::Unsupported{});
    EXPECT_EQ(decode(built.entry, raw_files, "anims/walk.anim").error(), ReadError::Unsupported{});

    AssetTable other_kind;
    // This asset has the Raw File's id and location but is an image, which is also refused.
    other_kind.emplace(raw_files.begin()->first, Asset{ImageRecord{.location = raw_files.begin()->second.location()}});
    EXPECT_EQ(decode(built.entry, other_kind, name).error(), ReadError::Unsupported{});

    // With chunk_count at 1, the blocks need a chunk that the resource does not have.
    AnimResource missing_chunk = animated(true);
    missing_chunk.chunk_count = 1;  // the first extra block is in chunk 1
    const auto short_of_chunks = fixtures::anim_resource(missing_chunk);
    EXPECT_EQ(decode(short_of_chunks.entry, raw_file_table(folder, short_of_chunks.raw_file, name), name).error(),
              ReadError::Unsupported{});

    {
        // A decoder that fails turns the same readable input into a Decompression error.
        ScopedOodleDecoder failing(fixtures::failing_decoder());
        EXPECT_EQ(decode(built.entry, raw_files, name).error(), ReadError::Decompression{});
    }

    // The chunks are decoded even when no block is read.
    AnimResource no_blocks = animated(true);
    // Even with no blocks to read, the failing decoder is still reached, because the chunks are
    // decoded first.
    no_blocks.block_count = 0;
    ScopedOodleDecoder failing(fixtures::failing_decoder());
    EXPECT_EQ(decode(fixtures::anim_resource(no_blocks).entry, raw_files, name).error(), ReadError::Decompression{});
}

// Chunk records may all name the same few stored bytes, so what they claim counts together with
// the entry and its key file against the animation's bound, before the key file is read or any
// chunk decoded (real decoder). Within the bound, a claim the stream cannot back still fails as the
// decoder refuses it, before it allocates.
TEST(AnimationDecode, ChunksCountWithTheEntryAndKeyFileAgainstTheBound) {
    fixtures::GameFolder folder;
    const std::string name = "anims/run.anim";
    const auto built = [](std::uint16_t records, std::size_t blocks, std::uint64_t claim) {
        AnimResource anim = animated(true);
        anim.shared_chunk = fixtures::AnimSharedChunk{.records = records,
                                                      .stream = fixtures::memset_stream(blocks, 0),
                                                      .raw_size = static_cast<std::uint32_t>(claim)};
        return fixtures::anim_resource(anim);
    };
    // Every case keeps one block's stream and a four-byte claim field, so this build sizes the
    // entry and the key file for all of them.
    const auto sized = built(1, 1, 0);
    // This is what the bound leaves for the claimed chunk bytes. A claim of exactly room passes
    // the bound check and reaches the decoder, while room + 1 is refused before it.
    const std::uint64_t room = ANIMATION_ENTRY.max_data_size - sized.entry.size() - sized.raw_file.size();
    const ReadError refused = ReadError::Unsupported{ANIMATION_ENTRY.refusal};
    const struct {
        const char* what;
        std::uint16_t records;
        std::size_t blocks;
        std::uint64_t claim;
        std::optional<ReadError> error;
    } cases[] = {
        {"four records of one block", 4, 1, fixtures::MEMSET_BLOCK_SIZE, std::nullopt},
        {"the room left, more than the stream backs", 1, 1, room, ReadError::Decompression{}},
        {"a byte past the room left", 1, 1, room + 1, refused},
        {"64 records of a 256 MiB stream", 64, 1024, std::uint64_t{256} << 20, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto anim = built(c.records, c.blocks, c.claim);
        // The peak is reset so that growth counts only this decode.
        fixtures::reset_peak_memory();
        const std::uint64_t before = fixtures::peak_memory();
        const auto animation = decode(anim.entry, raw_file_table(folder, anim.raw_file, name), name);
        const std::uint64_t grown = fixtures::peak_memory() - before;
        if (c.error) {
            ASSERT_FALSE(animation.has_value());
            EXPECT_EQ(animation.error(), *c.error);
        } else {
            EXPECT_TRUE(animation.has_value());
        }
        // The peak may grow by less than 32 MiB in every case, including the 64 × 256 MiB claim
        // that is refused.
        EXPECT_LT(grown, std::uint64_t{32} << 20) << "the chunks cost " << (grown >> 20) << " MiB";
    }
}

// Keys come from the data: blocks that share their bytes cannot make more of them than the resource
// could hold, and lists cannot grow past the bone index range.
TEST(AnimationDecode, SharedBlocksAndEndlessListsAreRefused) {
    // Each of the three masks has 64 set flags. The block's keys per bone are 1 first value plus
    // 64 further values, 65 in all.
    AnimBlock block{.first_frame = 0, .frame_count = 64};
    const AnimBytes mask(8, 0xFF);
    block.properties[0] = {.masks = {mask, mask, mask}, .first = packed_rotations({IDENTITY, IDENTITY, IDENTITY})};
    std::vector<std::uint64_t> further(64 * 3, TURN_Z);
    block.properties[0].further = packed_rotations(further);
    // The table repeats one stored block 60000 times, which would be 60000 × 65 keys for each of
    // three bones.
    AnimResource shared{
        .frame_count = 64,
        .block_count = 60000,
        .bindings = {AnimBinding{.signature = 0x1111'2222'3333'4444,
                                 .lists = {AnimBytes{}, AnimBytes{}, AnimBytes{}, index_runs({0, 1, 2})}}},
        .blocks = {block},
        .table_entries_per_block = 60000};
    // The decode must refuse that many keys as out of memory rather than build them.
    EXPECT_EQ(decode(fixtures::anim_resource(shared).entry).error(), ReadError(quarn::IoError::out_of_memory()));
    // The same block a few times decodes.
    shared.block_count = 20;
    shared.table_entries_per_block = 20;
    auto animation = decode(fixtures::anim_resource(shared).entry);
    ASSERT_TRUE(animation.has_value());
    // With 20 blocks, bone 0's curve holds 20 × 65 = 1300 keys.
    EXPECT_EQ(animation->curves.at(0).key_count(), 20u * 65);

    // 255 entries wanted; runs of 127, 127 and 2 absent entries bring the 8-bit total back to 0.
    AnimBytes endless = {255};
    // Each triple adds 256 absent entries, so the 8-bit total never reaches 255. After 1200
    // triples that is 307200 entries, and the read reports out of memory before the data runs out.
    for (int i = 0; i < 1200; ++i) endless.insert(endless.end(), {0xFF, 0xFF, 0x82});
    ByteCursor cursor(endless);
    EXPECT_EQ(read_index_runs(cursor).error(), ReadError(quarn::IoError::out_of_memory()));
}

TEST(AnimationDecode, EveryCutShortResourceFails) {
    ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    fixtures::GameFolder folder;
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        AnimResource anim = animated(compressed);
        // With the unread block and the constants removed, the entry ends on its last value. Every
        // shorter prefix then lacks some needed byte.
        anim.blocks.pop_back();  // the last block's last values end the data
        anim.constants = {packed_rotations({}), vector3_values({}), vector3_values({})};
        const auto built = fixtures::anim_resource(anim);
        const AssetTable assets = compressed ? raw_file_table(folder, built.raw_file, "anims/run.anim") : AssetTable{};
        // The full entry must decode, so that each failure below comes only from the cut.
        ASSERT_TRUE(decode(built.entry, assets).has_value());
        // Each prefix from zero bytes upward must fail with SHORT, never with another error.
        for (std::size_t size = 0; size < built.entry.size(); ++size) {
            const AnimBytes cut(built.entry.begin(), built.entry.begin() + size);
            auto animation = decode(cut, assets);
            ASSERT_FALSE(animation.has_value()) << "cut at " << size;
            EXPECT_EQ(animation.error(), SHORT) << "cut at " << size;
        }
    }
}

}  // namespace
}  // namespace ombrel
