/*
 * Tests build_visible_list and the VisibleList built from given ids. The cases cover which kinds
 * each load-settings bit lists, kind order and byte order of display names, and agreement with a
 * stable sort of ids by compare_asset_ids. They also cover front-coded lowered names of any length
 * and asset_kind_label lookups. Records come from the shared fixture builders and go into an
 * AssetTable keyed by each asset's own id. display_names maps a list back through that table so
 * whole lists compare at once.
 */
#include "src/catalogue/visible_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "src/tests/fixtures/asset_test_records.hpp"

namespace ombrel {
namespace {

using testing::image_asset;
using testing::make_asset;
using testing::raw_file_asset;

void add(AssetTable& table, Asset asset) {
    // The id is read before the asset is moved into the table.
    const std::uint64_t id = asset.id();
    table.emplace(id, std::move(asset));
}

std::vector<std::string> display_names(const AssetTable& table, const VisibleList& list) {
    std::vector<std::string> names;
    for (std::uint64_t id : list.ids()) {
        // at() throws if the list ever holds an id the table lacks.
        names.push_back(table.at(id).display_name());
    }
    return names;
}

// One record of every kind; the geist animation and the geist motion would sort first by name.
AssetTable one_of_each_kind() {
    AssetTable table;
    add(table, image_asset("img.tga", 1));
    add(table, make_asset(AssetKind::Model, "mdl"));
    add(table, make_asset(AssetKind::Skeleton, "skel"));
    add(table, make_asset(AssetKind::Material, "mat"));
    add(table, make_asset(AssetKind::Animation, "b_anim"));
    add(table, make_asset(AssetKind::AnimationSet, "a_geist"));
    add(table, make_asset(AssetKind::AnimationSet, "0_motion", true));
    add(table, raw_file_asset("raw", "x"));
    // The world name starts with the 26-letter prefix that worlds drop from their display name, so
    // it lists as "wld".
    add(table, make_asset(AssetKind::World, "abcdefghijklmnopqrstuvwxyzwld"));
    add(table, make_asset(AssetKind::WorldEntities, "ent"));
    return table;
}

TEST(VisibleList, FilterBitsAndKindOrder) {
    const AssetTable table = one_of_each_kind();
    // Bit 0x01 lists models, worlds and world entities; 0x02 lists images, 0x04 materials, 0x08
    // both animation kinds, and 0x20 and 0x40 each the raw file. No bit lists the skeleton. Kind
    // groups outrank names: under 0x7F "wld" follows "raw", and "0_motion" follows "b_anim".
    const struct {
        std::uint32_t load_settings;
        std::vector<std::string> listed;
    } cases[] = {
        {0x00, {}},
        {0x01, {"mdl", "wld", "ent"}},
        {0x02, {"img"}},
        {0x04, {"mat"}},
        {0x08, {"a_geist", "b_anim", "0_motion"}},
        {0x10, {}},
        {0x20, {"raw"}},
        {0x40, {"raw"}},
        {0x7F, {"a_geist", "b_anim", "0_motion", "img", "mat", "mdl", "raw", "wld", "ent"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(display_names(table, build_visible_list(table, c.load_settings)), c.listed)
            << "load_settings " << c.load_settings;
    }
}

TEST(VisibleList, NamesCompareAsBytes) {
    AssetTable table;
    for (const char* name : {"é", "z", "alpha", "abc", "ab", "Zeta"}) {
        add(table, make_asset(AssetKind::Material, name));
    }
    // Upper-case "Zeta" (byte 0x5A) precedes every lower-case name, and a prefix precedes its
    // extensions ("ab" before "abc"). "é", whose UTF-8 lead byte is above 0x7F, comes last.
    EXPECT_EQ(display_names(table, build_visible_list(table, 0x04)),
              (std::vector<std::string>{"Zeta", "ab", "abc", "alpha", "z", "é"}));
}

// Random tables with many equal keys: the list must be the stable sort, by the key comparison,
// of the listed ids taken in ascending id order.
TEST(VisibleList, EqualsStableSortOfIdOrder) {
    const AssetKind kinds[] = {AssetKind::Image,     AssetKind::Model,        AssetKind::Skeleton,
                               AssetKind::Animation, AssetKind::AnimationSet, AssetKind::WorldEntities,
                               AssetKind::Material,  AssetKind::RawFile};
    const char* stems[] = {"a", "b", "A", "ab", "é"};
    // A fixed seed keeps the random tables repeatable; sizes range from empty up to 10000 records.
    std::mt19937 random(12345);
    for (std::size_t size : {0, 1, 20, 21, 2000, 2001, 4001, 10000}) {
        AssetTable table;
        for (std::size_t i = 0; i < size; ++i) {
            const AssetKind kind = kinds[random() % std::size(kinds)];
            // Kinds that cut at the first "." share display names across the unique suffixes.
            add(table, make_asset(kind, std::string(stems[random() % std::size(stems)]) + "." + std::to_string(i),
                                  random() % 2 == 0));
        }
        constexpr std::uint32_t everything = 0x7F;
        std::vector<std::uint64_t> expected;
        for (const auto& [id, asset] : table) {
            if (is_listed(asset, everything)) {
                expected.push_back(id);
            }
        }
        // Sorting ids first and then stable-sorting by the key leaves equal keys in ascending id
        // order, the tie rule the list must match.
        std::sort(expected.begin(), expected.end());
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint64_t a, std::uint64_t b) { return compare_asset_ids(table, a, b); });

        const VisibleList list = build_visible_list(table, everything);
        std::vector<std::uint64_t> listed;
        for (std::uint64_t id : list.ids()) listed.push_back(id);
        EXPECT_EQ(listed, expected) << size << " records";
    }
}

// Display names composed for the list (hair materials gain a prefix) longer than the room the
// list composes them in, next to each other and to short ones, in either order.
TEST(VisibleList, ComposedNamesOfAnyLength) {
    const std::size_t long_size = 70'000;
    const std::vector<std::vector<std::string>> cases = {
        {std::string(long_size, 'a'), std::string(long_size, 'b')},
        {std::string(long_size, 'a'), "b"},
        {"a", std::string(long_size, 'b'), "c"},
        {std::string(3 * long_size, 'a'), std::string(long_size, 'b'), std::string(long_size, 'c')},
    };
    for (const auto& names : cases) {
        AssetTable table;
        std::vector<std::string> expected;
        for (const auto& name : names) {
            add(table, make_asset(AssetKind::Material, name, true));
            // A fresh asset built from the same arguments has the stored record's id, which yields
            // the expected display name with its composed prefix.
            expected.push_back(table.at(make_asset(AssetKind::Material, name, true).id()).display_name());
        }
        // Plain std::string sorting is byte order, the same order the list uses.
        std::sort(expected.begin(), expected.end());
        const VisibleList built = build_visible_list(table, 0x7F);
        EXPECT_EQ(display_names(table, built), expected);
        std::vector<std::uint64_t> ids;
        for (std::uint64_t id : built.ids()) ids.push_back(id);
        // Rebuilding from the built ids makes the given-ids constructor compose and store the
        // names itself.
        const VisibleList given(table, ids);
        std::vector<std::string> lowered;
        // Reading from position 0 until done() yields every stored lowered name. These display
        // names contain no upper-case letters, so they should equal the expected names.
        for (quarn::FrontCodedReader reader = given.lowered_names(0); !reader.done();) {
            lowered.emplace_back(reader.next());
        }
        EXPECT_EQ(lowered, expected);
    }
}

TEST(VisibleList, KindLabelOfAnAbsentIdIsNone) {
    const AssetTable table = one_of_each_kind();
    // Id 42 belongs to no record, so the lookup gives no value.
    EXPECT_FALSE(asset_kind_label(table, 42).has_value());
    // Building the same asset again gives the id of the stored one, so its label is found.
    const Asset motion = make_asset(AssetKind::AnimationSet, "0_motion", true);
    const auto label = asset_kind_label(table, motion.id());
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->label, "Animation Set");
    EXPECT_EQ(label->display_name, "0_motion");
}

}  // namespace
}  // namespace ombrel
