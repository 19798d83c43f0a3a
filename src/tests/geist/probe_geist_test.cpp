/*
 * Checks the reference-model lookup and the geist asset probe. The lookup test puts each signature
 * word into either argument of geist_reference_model, with a word missing from the table in the
 * other argument. The probe tests build geistanim and geistmotion payloads with fixture builders
 * and pass them through probe_entry in one GameFolder. For whole payloads they compare the
 * record's frame count, frame rate, status and motion flag. For payloads that are cut short, or
 * whose count or length is patched huge, they expect an unexpected-end error.
 */
#include <gtest/gtest.h>

#include "src/geist/geist_probe.hpp"
#include "src/geist/geist_reference_models.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// A word absent from the signature table, used as the unmatched side and as the unknown word in
// payloads.
constexpr std::uint32_t UNKNOWN_WORD = 0x12345678;

TEST(ProbeGeistReferenceModel, EverySignatureNamesItsModel) {
    // Several words map to the same model, and each must be found whichever argument carries it.
    const std::pair<std::uint32_t, std::uint64_t> table[] = {
        {0x026DB75F, 0xA1D4A1AB2E628E90}, {0x026DBF5F, 0xA1D4A1AB2E628E90}, {0x026FB75F, 0xA1D4A1AB2E628E90},
        {0x027DB75F, 0xA1D4A1AB2E628E90}, {0x037DB71F, 0xA1D4A1AB2E628E90}, {0x026DB7DF, 0xA1D4A1AB2E628E90},
        {0x02FFFFDF, 0xA1D4A1AB2E628E90}, {0x02FFFFFF, 0xA1D4A1AB2E628E90}, {0x02EFFFDF, 0xA1D4A1AB2E628E90},
        {0x02EFFFFF, 0xA1D4A1AB2E628E90}, {0x03FFFFFF, 0xA1D4A1AB2E628E90}, {0x03FFFFDF, 0xA1D4A1AB2E628E90},
        {0x037DB75F, 0xA1D4A1AB2E628E90}, {0x026DB77F, 0xA1D4A1AB2E628E90}, {0x027DB77F, 0xA1D4A1AB2E628E90},
        {0x03FB6B7F, 0xE361EE82EA67C9CD}, {0x0372497F, 0xE361EE82EA67C9CD}, {0x026DB71F, 0x776A32C6E18C1BD9},
        {0x037DB77F, 0x88E870DB1945F190},
    };
    for (const auto& [word, model] : table) {
        EXPECT_EQ(geist_reference_model(word, UNKNOWN_WORD), model) << std::hex << word;
        EXPECT_EQ(geist_reference_model(UNKNOWN_WORD, word), model) << std::hex << word;
    }
    // When neither word is known, no model comes back.
    EXPECT_EQ(geist_reference_model(UNKNOWN_WORD, 0), std::nullopt);
    // A matches row 18, B row 1: the earlier row wins whichever word matched it.
    EXPECT_EQ(geist_reference_model(0x026DB71F, 0x026DB75F), 0xA1D4A1AB2E628E90u);
}

TEST(ProbeGeist, FillsTheRecordFromHeadAndBody) {
    struct Case {
        const char* what;
        std::string type;
        std::vector<std::uint8_t> data;
        std::uint16_t frame_count;
        std::uint16_t frame_rate;
        AssetStatus status;
    };
    // Named flags make the packed field readable in the case list.
    const bool PACKED = true;
    const bool PLAIN = false;
    // Status follows the words and the frames: a known word gives Loaded, unknown words with
    // frames give NotSupported, and no frames gives Placeholder even when the word is known. In
    // the low-16-bit case 0x10000 keeps 0 and 0x2001E keeps 0x001E, which is 30.
    const Case cases[] = {
        {"packed, word A known", "geistanim",
         geistanim_payload(
             {.packed = PACKED, .word_a = 0x026DB75F, .word_b = UNKNOWN_WORD, .frame_count = 90, .frame_rate = 30}),
         90, 30, AssetStatus::Loaded},
        {"packed, only word B known", "geistanim",
         geistanim_payload(
             {.packed = PACKED, .word_a = UNKNOWN_WORD, .word_b = 0x037DB77F, .frame_count = 12, .frame_rate = 24}),
         12, 24, AssetStatus::Loaded},
        {"packed, unknown words", "geistanim",
         geistanim_payload({.packed = PACKED, .word_a = UNKNOWN_WORD, .word_b = 0, .frame_count = 5, .frame_rate = 30}),
         5, 30, AssetStatus::NotSupported},
        {"packed, unknown words, no frames", "geistanim",
         geistanim_payload({.packed = PACKED, .word_a = UNKNOWN_WORD, .word_b = 0, .frame_count = 0, .frame_rate = 30}),
         0, 30, AssetStatus::Placeholder},
        {"plain frame table", "geistanim",
         geistanim_payload({.packed = PLAIN,
                            .word_a = 0x03FB6B7F,
                            .word_b = 0,
                            .frame_count = 61,
                            .frame_rate = 30,
                            .entry_names = {"hips", "", "spine_01"},
                            .word_count = 3}),
         61, 30, AssetStatus::Loaded},
        {"plain frame table, only the low 16 bits count", "geistanim",
         geistanim_payload(
             {.packed = PLAIN, .word_a = 0x03FB6B7F, .word_b = 0, .frame_count = 0x10000, .frame_rate = 0x2001E}),
         0, 30, AssetStatus::Placeholder},
        {"motion, known", "geistmotion", geistmotion_payload(0x026DB75F, 0), 1, 1, AssetStatus::Loaded},
        {"motion, unknown", "geistmotion", geistmotion_payload(UNKNOWN_WORD, UNKNOWN_WORD), 1, 1,
         AssetStatus::NotSupported},
    };
    // One folder serves every case.
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The motion flag passed to the probe follows the asset type, and the record must echo it
        // back.
        const bool is_motion = c.type == "geistmotion";
        auto record = probe_geist_asset(probe_entry(folder, c.type, c.data), is_motion);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->frame_count, c.frame_count);
        EXPECT_EQ(record->frame_rate, c.frame_rate);
        EXPECT_EQ(record->status.load(), c.status);
        EXPECT_EQ(record->is_motion, is_motion);
    }
}

TEST(ProbeGeist, RefusesDataThatEndsTooEarly) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        bool is_motion;
    };
    auto packed = geistanim_payload({.packed = true, .word_a = 0x026DB75F});
    auto plain = geistanim_payload({.packed = false, .word_a = 0x026DB75F, .entry_names = {"a", "b"}, .word_count = 2});
    // Takes the payload by value so each case cuts or pads its own copy; growing past the end pads
    // with zeros.
    auto resized = [](std::vector<std::uint8_t> data, std::size_t size) {
        data.resize(size, 0);
        return data;
    };
    // Writes a 32-bit value into a copy at the given byte offset, leaving the shared payload
    // untouched.
    auto patched = [](std::vector<std::uint8_t> data, std::size_t at, std::uint32_t value) {
        patch_u32(data, at, value);
        return data;
    };
    // The plain body from 81: track count, sized "track" (4 + 5), the entry count at 94.
    constexpr std::size_t ENTRY_COUNT_AT = 81 + 4 + 9;
    // Data that ends too soon and counts or lengths far beyond the data must both be refused.
    const Case cases[] = {
        {"geistanim of 80 bytes", resized(packed, 80), false},
        {"packed header one byte short", resized(packed, 81 + 21), false},
        {"plain body without its frame rate", resized(plain, plain.size() - 1), false},
        {"plain body with a huge entry count", patched(plain, ENTRY_COUNT_AT, 0xFFFFFFFF), false},
        {"plain body with a huge word count", patched(plain, plain.size() - 8 - 2 * 4 - 4, 0xFFFFFFFF), false},
        {"plain body with a huge name length", patched(plain, 81 + 4, 0xFFFFFFFF), false},
        {"geistmotion of 8 bytes", resized(geistmotion_payload(0x026DB75F, 0), 8), true},
    };
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record =
            probe_geist_asset(probe_entry(folder, c.is_motion ? "geistmotion" : "geistanim", c.data), c.is_motion);
        ASSERT_FALSE(record.has_value());
        // Every case fails the same way, with IoError's unexpected end of data, so a huge count is
        // refused as running past the end.
        EXPECT_EQ(record.error(), ReadError(IoError::unexpected_eof()));
    }
}

}  // namespace
}  // namespace ombrel
