/*
 * Tests animation_probe, which reads a length-prefixed skeleton name and then a fixed head, taking
 * the frame count and frame rate from that head at offsets counted from the name's end. Payloads
 * come from anim_payload or are written by hand with ByteWriter, and probe_entry wraps each one as
 * an "anim" entry in a GameFolder. The tests check the values read, the status decided, and the
 * error returned for cut or damaged data.
 */
#include <gtest/gtest.h>

#include "src/readers/animation_probe.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// The cases cover a long name, an empty name with the largest u16 frame count, and zero frames.
// Zero frames still reads but is marked Placeholder instead of Loaded.
TEST(ProbeAnimation, TakesFramesAndRateFromTheHeadBehindTheSkeletonName) {
    struct Case {
        const char* what;
        std::string skeleton;
        std::uint16_t frame_count;
        std::uint16_t frame_rate;
        AssetStatus status;
    };
    const Case cases[] = {
        {"named skeleton", "characters/ardent/base.skeleton", 120, 30, AssetStatus::Loaded},
        {"empty skeleton name", "", 65535, 60, AssetStatus::Loaded},
        {"no frames", "rig", 0, 30, AssetStatus::Placeholder},
    };
    // One folder serves all three cases; SCOPED_TRACE tags any failure with the case it came from.
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record =
            animation_probe(probe_entry(folder, "anim", anim_payload(c.skeleton, c.frame_count, c.frame_rate)));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->frame_count, c.frame_count);
        EXPECT_EQ(record->frame_rate, c.frame_rate);
        EXPECT_EQ(record->status.load(), c.status);
    }
}

TEST(ProbeAnimation, FieldOffsetsCountFromTheEndOfTheName) {
    // Written by hand rather than by the payload builder: name "ab", so the head starts at 6.
    ByteWriter data;
    // The name takes a 4-byte length plus 2 bytes. The 242 zeros are exactly the head that the
    // cut-head case below shows is needed, since 241 bytes are one short.
    data.put_sized_string("ab").put_zeros(242);
    auto bytes = std::move(data).take();
    // Frame count is the u16 at head offset 112 and frame rate the u16 at 114, so they land at
    // bytes 118 and 120 here.
    patch_u16(bytes, 6 + 112, 48);
    patch_u16(bytes, 6 + 114, 24);
    GameFolder folder;
    auto record = animation_probe(probe_entry(folder, "anim", bytes));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->frame_count, 48);
    EXPECT_EQ(record->frame_rate, 24);
}

TEST(ProbeAnimation, RefusesACutHeadAndABadName) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        ReadError error;
    };
    auto cut_head = anim_payload("rig", 10, 30);
    cut_head.pop_back();  // 241 bytes behind the name
    auto bad_name = anim_payload("rig", 10, 30);
    // Byte 4 is the first name byte after the 4-byte length. 0xFF can never appear in UTF-8, so
    // the name fails as invalid_data.
    bad_name[4] = 0xFF;
    auto long_name = anim_payload("rig", 10, 30);
    // A length of 0xFFFFFFFF runs past the data and must fail as a short read.
    patch_u32(long_name, 0, 0xFFFFFFFF);
    const Case cases[] = {
        {"head one byte short", cut_head, IoError::unexpected_eof()},
        {"name that is no UTF-8", bad_name, IoError::invalid_data()},
        {"name longer than the data", long_name, IoError::unexpected_eof()},
        {"no name length", {1, 0}, IoError::unexpected_eof()},
    };
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = animation_probe(probe_entry(folder, "anim", c.data));
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error(), c.error);
    }
}

}  // namespace
}  // namespace ombrel
