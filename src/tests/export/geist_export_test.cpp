// Geist assets written as animations: a "geistanim" entry as one file by its name, a
// "geistmotion" entry as one file per motion in its own folder, named by the motion. A motion
// entry that fails to read, whose motions together cost too much, or one of whose motions holds a
// value that cannot be written or has a name that gives no file, writes none of them.
#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn-kelp/tests/reader/kelp_reader.hpp"
#include "quarn-utils/paths.hpp"
#include "src/export/geist_export.hpp"
#include "src/geist/geist_entry.hpp"
#include "src/tests/fixtures/geist_animations.hpp"
#include "src/tests/fixtures/geist_game.hpp"
#include "src/tests/fixtures/hostile_geist_entries.hpp"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using fixtures::GeistGame;
using fixtures::GeistMotionRecord;
using fixtures::GeistPlainBody;

// A motion keying the weight on each of its frames, at its own frame rate.
GeistPlainBody motion(std::string name, std::uint32_t frame_rate) {
    return {.name = std::move(name),
            .tracks = {{GeistGame::WEIGHT, 1}},
            .words = {1, 2},
            .frame_count = 2,
            .frame_rate = frame_rate};
}

// A record whose packed body keys the position at frame 0, then its motion.
GeistMotionRecord record(std::string name, std::uint32_t frame_rate, std::uint8_t layout_flag = 1) {
    fixtures::GeistBlock block;
    block.constant_tracks = {{GeistGame::POSITION, {1, 0, 0, 0}}};
    block.constants[0] = fixtures::geist_values(std::vector<quarn::Vector3>{{1, 2, 3}});
    return {.layout_flag = layout_flag,
            .signature_a = GeistGame::SIGNATURE,
            .signature_b = 0,
            .packed_body = fixtures::geist_packed_body({.frame_count = 1, .blocks = {block}}).body,
            .motion = motion(std::move(name), frame_rate)};
}

// A record whose motion keys the position on its two frames, `x` the first's first component.
GeistMotionRecord record_moving_to(std::string name, float x) {
    GeistMotionRecord moving = record(name, 24);
    moving.motion = {.name = std::move(name),
                     .tracks = {{GeistGame::POSITION, 3}},
                     .words = {x, 0, 0, 1, 0, 0},
                     .frame_count = 2,
                     .frame_rate = 24};
    return moving;
}

// A record whose packed body keys `tracks` Vector3 tracks on frame 0 and on the last of all frames,
// so its motion starts from their interpolation over every frame.
GeistMotionRecord interpolated_over_all_frames(std::string name, std::uint32_t tracks) {
    fixtures::GeistBlock block;
    fixtures::GeistSegmentRecord last{.first_frame = 65535, .frame_count = 1};
    for (std::uint32_t t = 0; t < tracks; ++t) {
        block.constant_tracks.push_back({0x50000 + t, {1, 0, 0, 0}});
        block.animated_tracks.push_back({0x50000 + t, {1, 0, 0, 0}});
        last.types[0].masks.push_back({0});
    }
    block.constants[0] = fixtures::geist_values(std::vector<quarn::Vector3>(tracks, quarn::Vector3{}));
    last.types[0].first_values = fixtures::geist_values(std::vector<quarn::Vector3>(tracks, quarn::Vector3{1, 1, 1}));
    return {.signature_a = GeistGame::SIGNATURE,
            .packed_body = fixtures::geist_packed_body(
                               {.frame_count = 65535, .blocks = {block}, .resident_segments = {{last}}, .trailer = false})
                               .body,
            .motion = motion(std::move(name), 24)};
}

// Every file written below `root` with the frame rate it holds.
std::map<std::string, float> written_frame_rates(const fs::path& root) {
    std::map<std::string, float> rates;
    if (!fs::exists(root)) return rates;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        auto kelp = quarn::fixtures::read_kelp_root(entry.path());
        EXPECT_TRUE(kelp) << kelp.error();
        if (!kelp) continue;
        const auto anim = kelp->children_with("anim");
        EXPECT_EQ(anim.size(), 1u);
        if (anim.size() != 1) continue;
        rates[fs::relative(entry.path(), root).generic_string()] = anim[0]->get("fr").floats().at(0);
    }
    return rates;
}

ExportResult export_entry(GeistGame& game, const std::string& type, const std::string& name,
                          std::vector<std::uint8_t> data, const fs::path& root) {
    return fixtures::export_geist_entry(game, type == "geistmotion", name, std::move(data), root);
}

TEST(GeistExport, AGeistanimEntryIsOneAnimationByItsName) {
    GeistGame game;
    const auto root = game.folder.path() / "out";
    const auto entry =
        fixtures::geistanim_entry(false, GeistGame::SIGNATURE, 0, fixtures::geist_plain_body(motion("unused", 24)));
    ASSERT_TRUE(export_entry(game, "geistanim", "geist/hero/walk", entry, root));
    EXPECT_EQ(written_frame_rates(root), (std::map<std::string, float>{{"animations/geist/hero/walk.kelp", 24}}));
}

TEST(GeistExport, AGeistmotionEntryIsOneAnimationPerMotionInItsFolder) {
    struct Case {
        const char* what;
        std::vector<GeistMotionRecord> records;
        std::size_t cut = 0;  // bytes cut off the entry's end (its last 12 are stepped over, not read)
        std::map<std::string, float> files;
        std::optional<ExportError> error;
    };
    const ExportError not_finite(ExportError::AnimationWrite{quarn::WriteError::invalid_data("a value is not finite")});
    const std::string folder = "animations/geist/idle/";
    const Case cases[] = {
        {"no records: the base motion alone", {}, 0, {{folder + "base.kelp", 30}}, std::nullopt},
        {"two records",
         {record("turn", 24), record("wave", 12)},
         0,
         {{folder + "base.kelp", 30}, {folder + "turn.kelp", 24}, {folder + "wave.kelp", 12}},
         std::nullopt},
        {"the third record's layout flag is 0", {record("turn", 24), record("wave", 12), record("sit", 10, 0)}, 0,
         {}, ReadError(ReadError::Unsupported{})},
        {"cut inside the second record", {record("turn", 24), record("wave", 12)}, 25, {},
         ReadError(quarn::IoError::unexpected_eof())},
        {"the second record's keys pass the memory bound",
         {record("turn", 24), interpolated_over_all_frames("wave", 300)},
         0,
         {},
         ReadError(ReadError::Unsupported{"a geist load that would take more than 400 MiB of memory at once"})},
        {"the last record's motion moves to a place that is not a number",
         {record("turn", 24), record_moving_to("wave", std::numeric_limits<float>::quiet_NaN())},
         0,
         {},
         not_finite},
        {"the last record's motion moves past the float range once scaled by 100",
         {record("turn", 24), record_moving_to("wave", 1e37f)},
         0,
         {},
         not_finite},
        {"the last record's motion moves far, but within the float range once scaled",
         {record("turn", 24), record_moving_to("wave", 1e35f)},
         0,
         {{folder + "base.kelp", 30}, {folder + "turn.kelp", 24}, {folder + "wave.kelp", 24}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeistGame game;
        const auto root = game.folder.path() / "out";
        auto entry = fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0,
                                                 fixtures::geist_plain_body(motion("base", 30)), c.records);
        entry.resize(entry.size() - c.cut);
        const auto result = export_entry(game, "geistmotion", "geist/idle.gm", entry, root);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), *c.error);
            EXPECT_FALSE(fs::exists(root / "animations"));  // not even a folder, nor a hidden file
        } else {
            EXPECT_TRUE(result);
        }
        EXPECT_EQ(written_frame_rates(root), c.files);
    }
}

// Motions named alike, or named so that they meet once made file names, each get a file of their
// own, as the model writers tell names apart; a motion whose name gives no file name, or one too
// long, refuses its entry before anything is written. Each entry is exported as its row; each
// motion's frame rate tells which file holds it.
TEST(GeistExport, EveryMotionOfARowGetsAFileOfItsOwnOrTheRowWritesNone) {
    struct Case {
        const char* what;
        std::vector<std::string> names;  // the base motion's, then a record's each
        std::map<std::string, float> files;
        std::string cause;  // empty: the row ends "Exported"
    };
    const std::string folder = "animations/geist/idle/";
    const std::string longest(250, 'w');  // with ".kelp", as long as a file name may be
    const std::string no_file_name = "the output has no file name";
    std::string rtl_overrides;
    for (int i = 0; i < 250; ++i) rtl_overrides += "\u202E";
    const Case cases[] = {
        {"four motions named alike",
         {"walk", "walk", "walk", "walk"},
         {{folder + "walk.kelp", 30},
          {folder + "walk_1.kelp", 11},
          {folder + "walk_2.kelp", 12},
          {folder + "walk_3.kelp", 13}},
         ""},
        {"a suffixed name is taken by the motion of that name",
         {"walk", "walk", "walk_1"},
         {{folder + "walk.kelp", 30}, {folder + "walk_2.kelp", 11}, {folder + "walk_1.kelp", 12}},
         ""},
        {"names that meet once their extension is replaced",
         {"a.x", "a.y", "a"},
         {{folder + "a_1.kelp", 30}, {folder + "a_2.kelp", 11}, {folder + "a.kelp", 12}},
         ""},
        {"names that meet once a control character is replaced",
         {"walk\x1b", "walk_"},
         {{folder + "walk__1.kelp", 30}, {folder + "walk_.kelp", 11}},
         ""},
        {"a right-to-left override", {"x\u202Egnp"}, {{folder + "x_gnp.kelp", 30}}, ""},
        {"a name as long as a file name may be", {longest}, {{folder + longest + ".kelp", 30}}, ""},
        {"an empty last name", {"base", "turn", "wave", ""}, {}, no_file_name},
        {"two empty names", {"", ""}, {}, no_file_name},
        {"a 300-byte last name",
         {"base", "turn", "wave", std::string(300, 'w')},
         {},
         std::string(255, 'w') + "\u2026: File name too long"},
        {"a name told apart past the longest file name",
         {longest, longest},
         {},
         longest + "_1.ke\u2026: File name too long"},
        {"250 right-to-left overrides: 750 bytes, a file name of 250",
         {rtl_overrides},
         {{folder + std::string(250, '_') + ".kelp", 30}},
         ""},
        {"the longest name that could give a file name",
         {"base", std::string(quarn::MAX_FILE_NAME_SOURCE_BYTES, 'w')},
         {},
         std::string(255, 'w') + "\u2026: File name too long"},
        {"a longer name, refused as it is read",
         {"base", std::string(quarn::MAX_FILE_NAME_SOURCE_BYTES + 1, 'w')},
         {},
         "a motion name of more than 1,020 bytes"},
        {"a longer name whose file name would be short: the bound is on the whole name",
         {"base", "run." + std::string(2 * quarn::MAX_FILE_NAME_SOURCE_BYTES, 'w')},
         {},
         "a motion name of more than 1,020 bytes"},
        {"a longer name of the base motion",
         {std::string(quarn::MAX_FILE_NAME_SOURCE_BYTES + 1, 'w'), "turn"},
         {},
         "a motion name of more than 1,020 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeistGame game;
        std::vector<GeistMotionRecord> records;
        for (std::size_t r = 1; r < c.names.size(); ++r) records.push_back(record(c.names[r], 10 + std::uint32_t(r)));
        const auto entry = fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0,
                                                       fixtures::geist_plain_body(motion(c.names[0], 30)), records);
        const auto root = game.folder.path() / "out";
        ::testing::internal::CaptureStderr();
        const AssetStatus status = fixtures::export_geist_row(game, true, "geist/idle.gm", entry, root);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        if (c.cause.empty()) {
            EXPECT_EQ(status, AssetStatus::Exported);
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_EQ(status, AssetStatus::Error);
            EXPECT_EQ(printed, "geist/idle.gm was not exported: " + c.cause + "\n");
            EXPECT_FALSE(fs::exists(root / "animations"));  // not even a folder, nor a hidden file
        }
        EXPECT_EQ(written_frame_rates(root), c.files);
    }
}

// A reader whose entry failed to read says so on every later call, not that the motions ended.
TEST(GeistMotionReader, GivesItsErrorOnEveryCallOnceItFailed) {
    const struct {
        GeistMotionRecord record;
        std::size_t cut;  // bytes cut off the entry's end
        ReadError error;
    } cases[] = {
        {record("turn", 24), 25, ReadError(quarn::IoError::unexpected_eof())},
        {record("turn", 24, 0), 0, ReadError(ReadError::Unsupported{})},
    };
    for (const auto& c : cases) {
        GeistGame game;
        auto entry = fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0,
                                                 fixtures::geist_plain_body(motion("base", 30)), {c.record});
        entry.resize(entry.size() - c.cut);
        GeistMotionReader reader(game.entry, game.assets, quarn::ByteCursor(std::move(entry)));
        for (int call = 0; call < 3; ++call) {
            SCOPED_TRACE(call);
            const auto motion = reader.next();
            ASSERT_FALSE(motion);
            EXPECT_EQ(motion.error(), c.error);
        }
    }
}

// A motion set whose character's model entry is large, as a character's may be: the model is read
// once for the whole entry, not once for each body of each record, which would take longer than
// the entry may.
TEST(GeistExport, AMotionEntryReadsItsCharactersModelOnce) {
    GeistGame game;
    game.set_model_size(16 << 20);
    std::vector<GeistMotionRecord> records;
    for (int r = 0; r < 40; ++r) records.push_back(record("motion" + std::to_string(r), 30));
    const auto root = game.folder.path() / "out";
    const auto entry = fixtures::geistmotion_entry(false, GeistGame::SIGNATURE, 0,
                                                   fixtures::geist_plain_body(motion("base", 30)), records);
    ASSERT_TRUE(export_entry(game, "geistmotion", "geist/idle.gm", entry, root));
    EXPECT_EQ(written_frame_rates(root).size(), 41u);
}

// Motions that each load alone but together would cost more than any real entry: the entry is
// refused before its first motion is written, naming the bound.
TEST(GeistExport, AnEntryOfTooManyMotionsWritesNothing) {
    const auto hostile = fixtures::hostile_geist_entries();
    const auto entry =
        std::ranges::find(hostile, "two motions of 75 joints over all frames", &fixtures::HostileGeistEntry::name);
    ASSERT_NE(entry, hostile.end());
    GeistGame game;
    game.set_identity(*entry->identity);
    const auto root = game.folder.path() / "out";
    const auto result = export_entry(game, "geistmotion", "geist/idle.gm", entry->bytes, root);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().is<ExportError::Read>());
    const auto* refusal = result.error().get_if<ExportError::Read>()->error.get_if<ReadError::Unsupported>();
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->bound, "geist motions of one entry that would record more than 10 Mi keys");
    EXPECT_FALSE(std::filesystem::exists(root / "animations"));
}

}  // namespace
}  // namespace ombrel
