/*
 * Tests matching_positions and search_catalogue on hand-built lists. Name terms are matched
 * against the lower-cased display name and count ranges against each kind's numbers, with results
 * returned as list positions. Helpers fill a query's fixed name slots and set range fields through
 * member pointers. They also pair a VisibleList with the AssetTable its ids come from, keeping the
 * given id order plus any extra ids that have no record. The last test drives a Catalogue through
 * a run of queries and then a clear.
 */
#include "src/catalogue/asset_search.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace ombrel {
namespace {

using quarn::NameTerm;
using quarn::SearchQuery;
using Positions = std::vector<std::uint64_t>;

// Builds a location with only a name and a locale; the locale adds its own folder to a raw file's
// display name, as the "enus/" case shows.
ResourceLocation named(std::string name, Locale locale = Locale::None) {
    ResourceLocation location;
    location.name = std::move(name);
    location.locale = locale;
    return location;
}

// One asset of every kind that has numbers, and the names the terms look for. Positions in the
// list are the indices here.
std::vector<Asset> search_assets() {
    return {
        {ImageRecord{.location = named("textures/Rock_Big.tga"), .width = 512, .height = 256}},  // 0
        {ImageRecord{.location = named("textures/sky"), .width = 70000, .height = 64}},          // 1
        {ModelRecord{.location = named("models/Crate.lwo"), .mesh_count = 2}},                   // 2
        {ModelRecord{.location = named("chars/hero"),
                     .mesh_count = 3,
                     .bone_count = 120,
                     .resource_kind = ModelResourceKind::BaseModel}},                                 // 3
        {ModelRecord{.location = named("models/vast"), .mesh_count = 70000}},                         // 4
        {AnimationRecord{.location = named("anims/run.anim"), .frame_rate = 24, .frame_count = 30}},  // 5
        {AnimationSetRecord{
            .location = named("geist/idle"), .frame_rate = 1, .frame_count = 1, .is_motion = true}},  // 6
        {MaterialRecord{.location = named("beard"), .is_hair_material = true}},                       // 7
        {RawFileRecord{.location = named("lines.txt", Locale::EnUs), .type_name = "t"}},              // 8
        {WorldEntitiesRecord{.location = named("maps/ÉCOLE.entities")}},                              // 9
    };
}

// Copies the terms into the front of the query's fixed name array. Later slots stay default, and
// matching stops at the first empty slot.
SearchQuery terms(std::initializer_list<NameTerm> names) {
    SearchQuery query;
    std::copy(names.begin(), names.end(), query.names.begin());
    return query;
}

NameTerm include(std::string text) { return {NameTerm::Kind::Include, std::move(text)}; }
NameTerm exclude(std::string text) { return {NameTerm::Kind::Exclude, std::move(text)}; }

// Returns a copy of query with one field set. Passing another with() as the third argument sets
// two fields, such as meshes 0–2 together with bones 60 and up.
template <class Field>
SearchQuery with(Field SearchQuery::*field, Field value, SearchQuery query = {}) {
    query.*field = value;
    return query;
}

struct Listed {
    VisibleList list;
    AssetTable table;
};

// The assets listed in this order, then the extra ids, which have no record.
Listed listed(const std::vector<Asset>& assets, std::vector<std::uint64_t> extra_ids = {}) {
    // Ids keep the order of the assets, so each asset's position equals its index in the input
    // vector.
    Listed result;
    std::vector<std::uint64_t> ids;
    for (const Asset& asset : assets) {
        ids.push_back(asset.id());
        result.table.emplace(asset.id(), asset);
    }
    // Extra ids go after every real one, so they leave the positions of the assets unchanged.
    ids.insert(ids.end(), extra_ids.begin(), extra_ids.end());
    result.list = VisibleList(result.table, ids);
    return result;
}

TEST(SearchFilter, NameTermsAndRangesOverEveryKind) {
    const Listed game = listed(search_assets());
    const Positions everything{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const quarn::CountRange any;
    // exclude("r") keeps only names with no r, so "hairs/" drops the hair material. ".lwo" finds
    // nothing because the model's display name drops that extension. Counts of 70000 read as 0:
    // position 1 fails width 1–65535 yet passes 0–0, as every non-image does.
    const struct {
        const char* what;
        SearchQuery query;
        Positions matches;
    } cases[] = {
        {"no condition", {}, everything},
        {"include on the lower-cased name", terms({include("rock_big")}), {0}},
        {"includes are all required", terms({include("models"), include("crate")}), {2}},
        {"include and exclude", terms({include("models"), exclude("crate")}), {4}},
        {"exclude alone", terms({exclude("r")}), {4, 6, 8, 9}},
        {"terms end at the first empty slot", terms({include("models"), {}, include("none")}), {2, 4}},
        {"display name, not entry name", terms({include(".lwo")}), {}},
        {"hair material shown under hairs/", terms({include("hairs/")}), {7}},
        {"raw file under its locale", terms({include("enus/")}), {8}},
        {"unicode lower-casing", terms({include("école")}), {9}},
        {"bones 0 to 0", with(&SearchQuery::bone_count, {0, 0}), {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {"bones at the upper limit", with(&SearchQuery::bone_count, {120, 120}), {3}},
        {"bones past it", with(&SearchQuery::bone_count, {121, 65535}), {}},
        {"bones and meshes", with(&SearchQuery::mesh_count, {0, 2}, with(&SearchQuery::bone_count, {60, 65535})), {}},
        {"70000 meshes count as 0", with(&SearchQuery::mesh_count, {0, 0}), {0, 1, 4, 5, 6, 7, 8, 9}},
        {"meshes at both limits", with(&SearchQuery::mesh_count, {2, 3}), {2, 3}},
        {"a width keeps images only", with(&SearchQuery::width, {1, 65535}), {0}},
        {"width 70000 counts as 0", with(&SearchQuery::width, {0, 0}), {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"height", with(&SearchQuery::height, {64, 255}), {1}},
        {"frames keep animations of both kinds", with(&SearchQuery::frame_count, {1, 65535}), {5, 6}},
        {"frame rate", with(&SearchQuery::frame_rate, {24, 24}), {5}},
        {"range before name", with(&SearchQuery::frame_count, {1, 65535}, terms({include("geist")})), {6}},
        {"no asset has channels", with(&SearchQuery::channels, {1, 65535}), {}},
        {"channels 0 to 0", with(&SearchQuery::channels, {0, 0}), everything},
        {"any duration minimum above zero", with(&SearchQuery::duration, quarn::DurationRange{.min = {0, 1}}), {}},
        {"duration up to zero", with(&SearchQuery::duration, quarn::DurationRange{{}, {}}), everything},
        {"an unrestricted range", with(&SearchQuery::width, any), everything},
    };
    // The failure message names the case by its description.
    for (const auto& c : cases) {
        EXPECT_EQ(matching_positions(c.query, game.list), c.matches) << c.what;
    }
}

TEST(SearchFilter, KeepsListOrderAcrossTheWorkerPoolAndSkipsIdsTheTableLacks) {
    // Enough positions for many pool tasks; every third name holds the term.
    std::vector<Asset> assets;
    // Twenty thousand positions spread the work over many pool tasks. The ascending expected
    // positions check that the pieces come back merged in list order.
    Positions expected;
    for (std::uint64_t i = 0; i < 20'000; ++i) {
        assets.push_back({AnimationRecord{.location = named((i % 3 == 0 ? "hit_" : "miss_") + std::to_string(i))}});
        if (i % 3 == 0) {
            expected.push_back(i);
        }
    }
    // The trailing 0xDEAD id has no record and never matches, not even the empty query, so the
    // counts below equal assets.size().
    const Listed game = listed(assets, {0xDEAD});

    EXPECT_EQ(matching_positions(terms({include("hit")}), game.list), expected);
    EXPECT_EQ(matching_positions({}, game.list).size(), assets.size());
    EXPECT_EQ(matching_positions(terms({exclude("hit")}), game.list).size(), assets.size() - expected.size());
}

TEST(SearchCatalogue, AQueryThatMatchesNothingStaysActiveUntilCleared) {
    Catalogue catalogue = Catalogue::create();
    // The list and table are moved into the catalogue's shared slots before any search runs.
    Listed game = listed(search_assets());
    *catalogue.visible_list->write() = std::move(game.list);
    *catalogue.asset_table->write() = std::move(game.table);

    // A query that matches nothing stores an empty result rather than no value, so the search
    // stays in force.
    search_catalogue(catalogue, terms({include("zzz")}));
    EXPECT_EQ(*catalogue.search_result->read(), Positions{});

    search_catalogue(catalogue, terms({include("models")}));
    EXPECT_EQ(*catalogue.search_result->read(), (Positions{2, 4}));
    // Running the same query again leaves the same result.
    search_catalogue(catalogue, terms({include("models")}));
    EXPECT_EQ(*catalogue.search_result->read(), (Positions{2, 4}));

    // Passing nullopt clears the result to no value and leaves the ten-entry visible list
    // untouched.
    search_catalogue(catalogue, std::nullopt);
    EXPECT_FALSE(catalogue.search_result->read()->has_value());
    EXPECT_EQ(catalogue.visible_list->read()->size(), 10u);
}

}  // namespace
}  // namespace ombrel
