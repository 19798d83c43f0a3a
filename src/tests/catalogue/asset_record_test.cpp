/*
 * Checks the fixed label and cell colour of each asset kind and each status, and that an Asset's
 * status can be changed through a const Asset while a copy keeps the status it had when copied.
 */
#include "src/catalogue/asset.hpp"
#include "src/catalogue/asset_rows.hpp"

#include <gtest/gtest.h>

#include "src/tests/fixtures/asset_test_records.hpp"

namespace ombrel {
namespace {

using testing::make_asset;

// Converts channel values from 0 to 255 into the float colour the cells use, with alpha fixed at
// 1.
quarn::CellColour rgb(int red, int green, int blue) { return {red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f}; }

// An AnimationSet is labelled "Animation" unless its is_motion flag is set; both labels share the
// Animation colour, just as World and World Entities share theirs.
TEST(AssetRecord, KindLabelsAndColours) {
    const struct {
        AssetKind kind;
        bool flag;
        std::string_view label;
        quarn::CellColour colour;
    } cases[] = {
        {AssetKind::Image, false, "Image", rgb(202, 97, 195)},
        {AssetKind::Model, false, "Model", rgb(0, 157, 220)},
        {AssetKind::Skeleton, false, "Skeleton", rgb(255, 255, 255)},
        {AssetKind::Material, false, "Material", rgb(27, 153, 139)},
        {AssetKind::Animation, false, "Animation", rgb(219, 80, 74)},
        {AssetKind::AnimationSet, false, "Animation", rgb(219, 80, 74)},
        {AssetKind::AnimationSet, true, "Animation Set", rgb(219, 80, 74)},
        {AssetKind::RawFile, false, "Raw File", rgb(255, 255, 0)},
        {AssetKind::World, false, "World", rgb(125, 92, 255)},
        {AssetKind::WorldEntities, false, "World Entities", rgb(125, 92, 255)},
    };
    for (const auto& c : cases) {
        // make_asset uses the flag only for the kinds that read it, here is_motion for
        // AnimationSet.
        const Asset asset = make_asset(c.kind, "n", c.flag);
        EXPECT_EQ(asset.kind(), c.kind);
        EXPECT_EQ(asset.kind_label(), c.label);
        EXPECT_EQ(asset_kind_colour(asset.kind()), c.colour) << c.label;
    }
}

// Status values past 5, up to the largest, all fall back to "<unset>" in white.
TEST(AssetRecord, StatusLabelsAndColours) {
    const struct {
        std::uint64_t value;
        std::string_view label;
        quarn::CellColour colour;
    } cases[] = {
        {0, "Loaded", rgb(35, 206, 107)},        {1, "Exported", rgb(33, 184, 235)},
        {2, "Error", rgb(212, 175, 55)},         {3, "Placeholder", rgb(236, 52, 202)},
        {4, "Exporting...", rgb(144, 122, 214)}, {5, "Not Supported", rgb(241, 163, 139)},
        {6, "<unset>", rgb(255, 255, 255)},      {~std::uint64_t{0}, "<unset>", rgb(255, 255, 255)},
    };
    for (const auto& c : cases) {
        const auto status = static_cast<AssetStatus>(c.value);
        EXPECT_EQ(asset_status_label(status), c.label);
        EXPECT_EQ(asset_status_colour(status), c.colour) << c.label;
    }
}

// Exports change a status through the record they reach under the table's read lock.
TEST(AssetRecord, StatusChangesThroughAConstRecordAndTravelsWithCopies) {
    const Asset asset = make_asset(AssetKind::RawFile, "x");
    EXPECT_EQ(asset.status(), AssetStatus::Loaded);
    asset.set_status(AssetStatus::Exporting);
    EXPECT_EQ(asset.status(), AssetStatus::Exporting);

    // The copy takes the status current at copy time, so setting the original afterwards leaves
    // the copy at Exporting.
    const Asset copy = asset;
    asset.set_status(AssetStatus::Exported);
    EXPECT_EQ(copy.status(), AssetStatus::Exporting);
    EXPECT_EQ(asset.status(), AssetStatus::Exported);
}

}  // namespace
}  // namespace ombrel
