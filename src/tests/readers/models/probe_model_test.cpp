/*
 * Tests probe_model, which reads only the head of a model resource of a given kind and returns a
 * record with its mesh count, bone count, status and kind. Payload builders from the fixtures lay
 * out each kind's bytes. probe_entry writes them into a game folder and gives the location that
 * probe_model reads. The cases check the counts for each layout, where the breakable mesh count
 * sits, and that short or oversized data gives unexpected_eof, or invalid_data for a leading
 * string that is not UTF-8.
 */
#include <gtest/gtest.h>

#include "src/readers/models/model_asset.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// Short names for the five resource kinds the case tables use.
constexpr ModelResourceKind MODEL = ModelResourceKind::Model;
constexpr ModelResourceKind BASE = ModelResourceKind::BaseModel;
constexpr ModelResourceKind DEFORM = ModelResourceKind::DeformModel;
constexpr ModelResourceKind HAIR = ModelResourceKind::Hair;
constexpr ModelResourceKind BREAKABLE = ModelResourceKind::Breakable;

// Takes the data by value so a case can cut or pad a payload inline. Any growth is padded with
// zeros.
std::vector<std::uint8_t> resized(std::vector<std::uint8_t> data, std::size_t size) {
    data.resize(size, 0);
    return data;
}

// Returns a copy of data with a 32-bit word written at byte offset at, for building broken
// variants inside a case table.
std::vector<std::uint8_t> patched_u32(std::vector<std::uint8_t> data, std::size_t at, std::uint32_t value) {
    patch_u32(data, at, value);
    return data;
}

// Status is Placeholder only when both counts are zero; a mesh or a bone alone is enough for
// Loaded. A hair resource always probes as one mesh and no bones.
TEST(ProbeModel, ReadsTheCountsOfEachLayout) {
    struct Case {
        const char* what;
        ModelResourceKind kind;
        std::vector<std::uint8_t> data;
        std::uint32_t mesh_count;
        std::uint16_t bone_count;
        AssetStatus status;
    };
    // The deform bone count is the low half of its word; the high half is something else.
    auto deform_high_half = deform_model_payload({"a", "b"}, 6);
    // This writes 0x7F into the high half of the bone count word of a payload with bones "a" and
    // "b". The case below expects the count to stay 2.
    deform_high_half[4 + 6 + 4 + 0 + 4 + 8 + 2] = 0x7F;
    const Case cases[] = {
        {"model", MODEL, model_payload(3), 3, 0, AssetStatus::Loaded},
        {"empty model of exactly 44 bytes", MODEL, model_payload(0), 0, 0, AssetStatus::Placeholder},
        {"basemodel", BASE, base_model_payload(3, 2, 4), 2, 3, AssetStatus::Loaded},
        {"basemodel with bones only", BASE, base_model_payload(5, 0), 0, 5, AssetStatus::Loaded},
        {"empty basemodel", BASE, base_model_payload(0, 0), 0, 0, AssetStatus::Placeholder},
        {"deformmodel", DEFORM, deform_model_payload({"root", "spine", "head"}, 4, {"x", "yy"}), 4, 3,
         AssetStatus::Loaded},
        // Strings behind the leading ones are only stepped over, so bytes that are no UTF-8 pass.
        {"deformmodel with a bone name that is no UTF-8", DEFORM, deform_model_payload({"\xFF\xFE"}, 1), 1, 1,
         AssetStatus::Loaded},
        {"deformmodel bone count in the low half", DEFORM, deform_high_half, 6, 2, AssetStatus::Loaded},
        {"deformmodel with bones only", DEFORM, deform_model_payload({"root"}, 0), 0, 1, AssetStatus::Loaded},
        {"empty deformmodel", DEFORM, deform_model_payload({}, 0), 0, 0, AssetStatus::Placeholder},
        {"hair of 32 bytes", HAIR, hair_payload(), 1, 0, AssetStatus::Loaded},
        {"mdbreakable with two records", BREAKABLE, breakable_payload(2, 7), 7, 0, AssetStatus::Loaded},
        {"empty mdbreakable", BREAKABLE, breakable_payload(0, 0), 0, 0, AssetStatus::Placeholder},
    };

    // All cases write their entries into this one folder.
    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is written under the name model, so the layout is chosen by c.kind alone.
        auto record = probe_model(probe_entry(folder, "model", c.data), c.kind);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->mesh_count, c.mesh_count);
        EXPECT_EQ(record->bone_count, c.bone_count);
        EXPECT_EQ(record->status.load(), c.status);
        EXPECT_EQ(record->resource_kind, c.kind);
        // The record carries the probed entry's location, and its name must not be empty.
        EXPECT_FALSE(record->location.name.empty());
    }
}

TEST(ProbeModel, BreakableMeshCountSitsBehindTheRecords) {
    // Two records: the mesh count is the word at 4 + 2 * 24 + 4.
    auto data = breakable_payload(2, 0);
    // 60 = 56 + the 4-byte mesh count, so the count is the last word of the payload.
    ASSERT_EQ(data.size(), 60u);
    // The payload was built with mesh count 0, so reading 9 proves the probe takes the count from
    // this offset.
    patch_u32(data, 56, 9);
    GameFolder folder;
    auto record = probe_model(probe_entry(folder, "mdbreakable", data), BREAKABLE);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->mesh_count, 9u);
}

// Each payload stops before a needed field, or holds a count or length far beyond its data. These
// fail as unexpected_eof, apart from the one bad string, which fails as invalid_data.
TEST(ProbeModel, RefusesDataThatEndsTooEarly) {
    struct Case {
        const char* what;
        ModelResourceKind kind;
        std::vector<std::uint8_t> data;
        ReadError error;
    };
    const ReadError SHORT = IoError::unexpected_eof();
    auto base = base_model_payload(3, 2, 4);
    auto deform = deform_model_payload({"root", "spine"}, 4, {"x"});
    auto breakable = breakable_payload(2, 7);
    // Offset of the extra-string count, counted back from the end of the deform payload over the
    // fields behind it.
    const auto deform_extra_count_at = deform.size() - 4 - 20 - (4 + 1) - 4;
    const Case cases[] = {
        {"model of 43 bytes", MODEL, resized(model_payload(3), 43), SHORT},
        {"hair of 31 bytes", HAIR, resized(hair_payload(), 31), SHORT},
        {"basemodel without its mesh count", BASE, resized(base, base.size() - 1), SHORT},
        {"basemodel with a huge R", BASE, patched_u32(base, base.size() - 4 - 16 - 4 - 4, 0xFFFFFFFF), SHORT},
        {"basemodel with a leading string that is no UTF-8", BASE, patched_u32(base, 4, 0xFFFFFFFF),
         IoError::invalid_data()},
        {"basemodel with a leading string past the end", BASE, patched_u32(base, 0, 0xFFFFFFFF), SHORT},
        {"deformmodel without its mesh count", DEFORM, resized(deform, deform.size() - 1), SHORT},
        {"deformmodel with a huge string count", DEFORM, patched_u32(deform, deform_extra_count_at, 0xFFFFFFFF), SHORT},
        {"mdbreakable without its mesh count", BREAKABLE, resized(breakable, breakable.size() - 1), SHORT},
        {"mdbreakable with a huge record count", BREAKABLE, patched_u32(breakable, 0, 0xFFFFFFFF), SHORT},
        {"empty data", MODEL, {}, SHORT},
    };

    GameFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The entry name stays model for every kind.
        auto record = probe_model(probe_entry(folder, "model", c.data), c.kind);
        ASSERT_FALSE(record.has_value());
        EXPECT_EQ(record.error(), c.error);
    }
}

}  // namespace
}  // namespace ombrel
