/*
 * Checks the cells shown for each catalogue row. info_text is tested per record kind and flag,
 * size_text for its unit and rounding, and row_cells for kind and status colours. row_info is
 * tested for its mapping from a row number, through the optional search result, into the visible
 * list. The first three tests build records inline. The last fills a Catalogue's asset table,
 * visible list and search result in turn through their write handles, then reads rows back.
 */
#include "src/catalogue/asset_rows.hpp"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// Builds a location that carries only a name and a raw byte size. raw_size feeds the size shown
// for raw files, so 1536 reads as "Size: 1.50 KB".
ResourceLocation named(std::string name, std::uint64_t raw_size = 0) {
    ResourceLocation location;
    location.name = std::move(name);
    location.raw_size = raw_size;
    return location;
}

quarn::CellColour rgb(int red, int green, int blue) { return {red / 255.0f, green / 255.0f, blue / 255.0f, 1.0f}; }

TEST(RowsInfoText, FollowsTheKindAndItsFlags) {
    // Models list meshes and bones only for the base and deform kinds. Hair shows just its kind,
    // and breakable or default-kind models show meshes alone. Motion animation sets read "N/A",
    // like the kinds that have no numbers.
    const struct {
        Asset asset;
        const char* text;
    } cases[] = {
        {{ImageRecord{.location = named("i"), .width = 2048, .height = 1024}}, "Width: 2048, Height: 1024"},
        {{ModelRecord{.location = named("m"),
                      .mesh_count = 3,
                      .bone_count = 120,
                      .resource_kind = ModelResourceKind::BaseModel}},
         "Meshes: 3, Bones: 120"},
        {{ModelRecord{.location = named("m"),
                      .mesh_count = 1,
                      .bone_count = 7,
                      .resource_kind = ModelResourceKind::DeformModel}},
         "Meshes: 1, Bones: 7"},
        {{ModelRecord{
             .location = named("m"), .mesh_count = 1, .bone_count = 4, .resource_kind = ModelResourceKind::Hair}},
         "Hair"},
        {{ModelRecord{
             .location = named("m"), .mesh_count = 5, .bone_count = 9, .resource_kind = ModelResourceKind::Breakable}},
         "Meshes: 5"},
        {{ModelRecord{.location = named("m"), .mesh_count = 70000}}, "Meshes: 70000"},
        {{AnimationRecord{.location = named("a"), .frame_rate = 30, .frame_count = 120}},
         "Frames: 120, Frame Rate: 30"},
        {{AnimationSetRecord{.location = named("g"), .frame_rate = 30, .frame_count = 90}},
         "Frames: 90, Frame Rate: 30"},
        {{AnimationSetRecord{.location = named("g"), .frame_rate = 1, .frame_count = 1, .is_motion = true}}, "N/A"},
        {{RawFileRecord{.location = named("r", 1536), .type_name = "rs_emb_sfile"}},
         "Size: 1.50 KB, Type: rs_emb_sfile"},
        {{SkeletonRecord{.location = named("s")}}, "N/A"},
        {{MaterialRecord{.location = named("t"), .is_hair_material = true}}, "N/A"},
        {{WorldRecord{.location = named("w")}}, "N/A"},
        {{WorldEntitiesRecord{.location = named("e")}}, "N/A"},
    };
    for (const auto& c : cases) {
        // The cases carry no labels, so on failure the message gives the variant alternative's
        // index to identify the case.
        EXPECT_EQ(info_text(c.asset), c.text) << c.asset.record.index();
    }
}

TEST(RowsSizeText, ScalesInSinglePrecisionAndRoundsTiesToEven) {
    // Each unit step divides by 1024 and prints two decimals. 1152 bytes is 1152/1024 = 1.125,
    // exactly between 1.12 and 1.13, so it goes to the even 1.12. The all-ones value lands in PB,
    // the largest unit reached, as 2^64/2^50 = 16384.00.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00 B"},
        {512, "512.00 B"},
        {1023, "1023.00 B"},
        {1024, "1.00 KB"},
        {1152, "1.12 KB"},  // 1.125: a tie, to even
        {1408, "1.38 KB"},  // 1.375: a tie, to even
        {1536, "1.50 KB"},
        {(1u << 20) - 1, "1024.00 KB"},
        {1u << 20, "1.00 MB"},
        {(1u << 30) - 1, "1024.00 MB"},  // rounds to 2^30 as a float, but the unit is chosen first
        {1u << 30, "1.00 GB"},
        {std::uint64_t{1} << 40, "1.00 TB"},
        {std::uint64_t{1} << 50, "1.00 PB"},
        {~std::uint64_t{0}, "16384.00 PB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
    }
}

TEST(RowsCells, CarryKindAndStatusColoursAndShowUnnamedStatusesInWhite) {
    // The name cell drops the location's extension. The kind and the named status carry colours,
    // while the name and info cells carry none.
    const Asset motion{
        AnimationSetRecord{.location = named("geist/idle.gm"), .status = AssetStatus::Placeholder, .is_motion = true}};
    EXPECT_EQ(row_cells(motion), (std::vector<quarn::AssetRowCell>{
                                     {"geist/idle", std::nullopt},
                                     {"Animation Set", rgb(219, 80, 74)},
                                     {"Placeholder", rgb(236, 52, 202)},
                                     {"N/A", std::nullopt},
                                 }));

    const Asset image{ImageRecord{.location = named("textures/rock.tga"), .width = 64, .height = 32}};
    // A status value with no name prints "<unset>" in white. set_status is callable here on a
    // const Asset.
    image.set_status(static_cast<AssetStatus>(9));
    EXPECT_EQ(row_cells(image), (std::vector<quarn::AssetRowCell>{
                                    {"textures/rock", std::nullopt},
                                    {"Image", rgb(202, 97, 195)},
                                    {"<unset>", rgb(255, 255, 255)},
                                    {"Width: 64, Height: 32", std::nullopt},
                                }));
}

TEST(RowsRowInfo, MapsRowsThroughTheSearchAndGivesEmptyCellsForRowsThatWentAway) {
    // Three assets a, b, c are listed in that order, followed by an id that has no record.
    Catalogue catalogue = Catalogue::create();
    std::vector<std::uint64_t> ids;
    for (const char* name : {"a", "b", "c"}) {
        const Asset asset{WorldEntitiesRecord{.location = named(name)}};
        ids.push_back(asset.id());
        catalogue.asset_table->write()->emplace(asset.id(), asset);
    }
    ids.push_back(0xDEAD);  // an id the table lacks
    VisibleList list(*catalogue.asset_table->read(), ids);
    *catalogue.visible_list->write() = std::move(list);

    // Rows that resolve to nothing still give four cells, one per column, all default.
    const std::vector<quarn::AssetRowCell> empty(4);
    const auto name_of = [&](std::uint64_t row) { return row_info(catalogue, row).front().text; };
    EXPECT_EQ(name_of(1), "b");
    // Row 3 is the id the table lacks and row 4 lies past the list; both give the empty row.
    EXPECT_EQ(row_info(catalogue, 3), empty);
    EXPECT_EQ(row_info(catalogue, 4), empty);

    *catalogue.search_result->write() = std::vector<std::uint64_t>{2, 0, 9};
    EXPECT_EQ(name_of(0), "c");  // row 0 is the first match, not the first listed asset
    EXPECT_EQ(name_of(1), "a");
    EXPECT_EQ(row_info(catalogue, 2), empty);  // a position beyond the list
    // Row 3 lies past the three-entry search result.
    EXPECT_EQ(row_info(catalogue, 3), empty);
}

}  // namespace
}  // namespace ombrel
