// The search against a reference written the plain way: look each listed id up, build its display
// name, lower-case it with the shared Unicode function and test the numbers by kind. The fixture
// holds every naming rule that adds to a name or cuts it ("hairs/", locales, "_cv", option hashes,
// world prefixes, "$" options) and names whose Unicode lower-casing differs from ASCII's.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn-utils/overloaded.hpp"
#include "quarn-utils/unicode_case.hpp"
#include "src/catalogue/asset_search.hpp"
#include "src/catalogue/visible_list.hpp"

namespace ombrel {
namespace {

using quarn::CountRange;
using quarn::NameTerm;
using quarn::SearchQuery;
using Positions = std::vector<std::uint64_t>;

constexpr std::uint32_t LIST_EVERYTHING = 0x7F;
const std::string WORLD_PREFIX = "abcdefghijklmnopqrstuvwxyz";  // 26 bytes

ResourceLocation named(std::string name, Locale locale = Locale::None) {
    ResourceLocation location;
    location.name = std::move(name);
    location.locale = locale;
    return location;
}

ImageRecord image(std::string name, std::uint32_t usage, std::uint32_t width, std::uint32_t height) {
    return {.location = named(std::move(name)), .usage = usage, .width = width, .height = height};
}

ModelRecord model(std::string name, ModelResourceKind kind, std::uint32_t meshes, std::uint16_t bones) {
    return {.location = named(std::move(name)), .mesh_count = meshes, .bone_count = bones, .resource_kind = kind};
}

RawFileRecord raw_file(std::string name, Locale locale) {
    return {.location = named(std::move(name), locale), .type_name = "rs_emb_sfile"};
}

std::vector<Asset> varied_assets() {
    using enum ModelResourceKind;
    return {
        {image("Textures/Rock_Big.tga$mtlkind=stone", 0, 512, 256)},
        {image("textures/rock_small.tga", 5, 128, 128)},  // "_cv"
        {image("Terrain/Splat.tga$splattype=3", 24, 70000, 64)},
        {image("t.tga$eclayerregion=2$MTLKIND=a", 25, 64, 64)},
        {image("models/a.lwo/tex$mtlkind=x", 1, 16, 16)},
        {image("textures/ÉCOLE.tga", 0, 32, 16)},
        {image("textures/ΟΔΟΣ.tga", 0, 8, 8)},         // a final sigma only when the name is cut
        {image("textures/ΠΥΛΟΣ.tga", 5, 8, 4)},        // and when "_cv" follows it
        {image("textures/\u212Aelvin.tga", 0, 4, 4)},  // the Kelvin sign lower-cases to ASCII "k"
        {image(".tga", 0, 2, 2)},                      // an empty display name
        {model("models/Crate.lwo", Model, 2, 0)},
        {model("models/Crate.lwo$dmg=1", Breakable, 3, 0)},  // an option hash
        {model("chars/Hero", BaseModel, 3, 120)},
        {model("chars/Beard.hair", Hair, 1, 0)},
        {model("chars/İnci.lwo$x", Hair, 1, 0)},  // "hairs/", a hash and a dotted capital I
        {model("models/vast", Model, 70000, 0)},
        {model("Props/ΣΟΦΑΣ.md6", DeformModel, 1, 60)},
        {SkeletonRecord{.location = named("chars/hero.skel")}},
        {MaterialRecord{.location = named("Beard"), .is_hair_material = true}},
        {MaterialRecord{.location = named("metal/Rust")}},
        {MaterialRecord{.location = named("ΜΕΤΑΛΛΟΣ")}},
        {AnimationRecord{.location = named("anims/Run.anim$fast"), .frame_rate = 24, .frame_count = 30}},
        {AnimationRecord{.location = named("anims/idle")}},
        {AnimationSetRecord{
            .location = named("geist/Idle.geistmotion"), .frame_rate = 1, .frame_count = 1, .is_motion = true}},
        {AnimationSetRecord{.location = named("geist/walk"), .frame_rate = 30, .frame_count = 90}},
        {raw_file("lines.txt", Locale::EnUs)},
        {raw_file("Lines.TXT", Locale::FrFr)},
        {raw_file("ΤΕΛΟΣ.txt", Locale::DeDe)},
        {raw_file("readme.md", Locale::None)},
        {raw_file("anim#Hero.bin", Locale::None)},
        {WorldRecord{.location = named(WORLD_PREFIX + "Maps/City.si")}},
        {WorldRecord{.location = named("w.si")}},
        {WorldRecord{.location = named(WORLD_PREFIX.substr(0, 25) + "émaps/x")}},
        {WorldEntitiesRecord{.location = named("maps/ÉCOLE.entities")}},
    };
}

// The numbers as the search reads them, written out per kind.
bool reference_ranges_hold(const SearchQuery& query, const Asset& asset) {
    std::uint32_t bones = 0, meshes = 0, frames = 0, rate = 0, width = 0, height = 0;
    std::visit(quarn::Overloaded{
                   [&](const ImageRecord& r) {
                       width = r.width < 65536 ? r.width : 0;
                       height = r.height < 65536 ? r.height : 0;
                   },
                   [&](const ModelRecord& r) {
                       meshes = r.mesh_count < 65536 ? r.mesh_count : 0;
                       bones = r.bone_count;
                   },
                   [&](const AnimationRecord& r) {
                       frames = r.frame_count;
                       rate = r.frame_rate;
                   },
                   [&](const AnimationSetRecord& r) {
                       frames = r.frame_count;
                       rate = r.frame_rate;
                   },
                   [](const auto&) {},
               },
               asset.record);
    const auto holds = [](const CountRange& range, std::uint32_t value) {
        return range.min <= value && value <= range.max;
    };
    return holds(query.bone_count, bones) && holds(query.mesh_count, meshes) && holds(query.frame_count, frames) &&
           holds(query.frame_rate, rate) && holds(query.width, width) && holds(query.height, height) &&
           holds(query.channels, 0) && query.duration.min == quarn::SearchDuration{};
}

bool reference_passes(const SearchQuery& query, const Asset& asset) {
    if (!reference_ranges_hold(query, asset)) return false;
    const std::string name = quarn::to_lower(asset.display_name());
    for (const NameTerm& term : query.names) {
        if (term.kind == NameTerm::Kind::Empty) break;
        if ((name.find(term.text) != std::string::npos) != (term.kind == NameTerm::Kind::Include)) return false;
    }
    return true;
}

Positions reference_positions(const SearchQuery& query, const VisibleList& list, const AssetTable& table) {
    Positions positions;
    for (std::uint64_t p = 0; p < list.size(); ++p) {
        const auto found = table.find(list[p]);
        if (found != table.end() && reference_passes(query, found->second)) positions.push_back(p);
    }
    return positions;
}

// Texts whose match depends on the full Unicode lower-casing of the display name as a whole (final
// sigmas, the Kelvin sign, the dotted capital I) or on a part a naming rule added.
const std::vector<std::string> MUST_MATCH = {
    "hairs/",
    "enus/",
    "frfr/lines.txt",
    "dede/τελοσ",
    "école",
    "οδος",
    "πυλος_cv",
    "kelvin",
    "i\u0307nci",
    "σοφας",
    "μεταλλος",
    "$splattype=3",
    "textures/rock_small_cv",
};

NameTerm include(std::string text) { return {NameTerm::Kind::Include, std::move(text)}; }
NameTerm exclude(std::string text) { return {NameTerm::Kind::Exclude, std::move(text)}; }

// Terms for the edge cases.
std::vector<std::vector<NameTerm>> fixed_term_sets() {
    std::vector<std::vector<NameTerm>> sets = {
        {},
        {include("rock")},
        {include("textures/"), exclude("_cv")},
        {include("τελος")},
        {include("ÉCOLE")},
        {include("ecole")},
        {include("οδοσ")},
        {include("ς")},
        {include("$")},
        {include(".tga")},
        {include("ROCK")},
        {include("/")},
        {include("a"), exclude("b")},
        {exclude("a")},
        {exclude("t"), exclude("s")},
        {include("m"), {}, include("no such text")},
        {include("e"), include("s"), include("t"), exclude("rock"), exclude("_cv")},
        {include(std::string(200, 'a'))},
        {include("")},
        {exclude("")},
        {include("ck_s")},  // across the prefix two neighbours share
    };
    for (const std::string& text : MUST_MATCH) sets.push_back({include(text)});
    return sets;
}

// The fixed terms, then pieces of every lower-cased display name (which may cut a character in
// two: terms are matched as bytes).
std::vector<std::vector<NameTerm>> name_term_sets(const VisibleList& list, const AssetTable& table) {
    std::vector<std::vector<NameTerm>> sets = fixed_term_sets();
    for (std::uint64_t p = 0; p < list.size(); ++p) {
        const std::string name = quarn::to_lower(table.at(list[p]).display_name());
        if (name.size() < 4) continue;
        sets.push_back({include(name)});
        sets.push_back({include(name.substr(name.size() / 3, 3))});
        sets.push_back({include(name.substr(0, 2)), exclude(name.substr(name.size() - 2))});
    }
    return sets;
}

template <class Field>
SearchQuery with(Field SearchQuery::*field, Field value, SearchQuery query = {}) {
    query.*field = value;
    return query;
}

std::vector<SearchQuery> range_queries() {
    return {
        {},
        with(&SearchQuery::bone_count, {0, 0}),
        with(&SearchQuery::bone_count, {60, 65535}),
        with(&SearchQuery::mesh_count, {2, 3}),
        with(&SearchQuery::mesh_count, {0, 0}),
        with(&SearchQuery::mesh_count, {0, 1}, with(&SearchQuery::bone_count, {1, 65535})),
        with(&SearchQuery::width, {1, 65535}),
        with(&SearchQuery::width, {0, 0}),
        with(&SearchQuery::height, {64, 255}),
        with(&SearchQuery::height, {0, 16}, with(&SearchQuery::width, {0, 32})),
        with(&SearchQuery::frame_count, {1, 65535}),
        with(&SearchQuery::frame_rate, {24, 24}),
        with(&SearchQuery::frame_count, {0, 0}, with(&SearchQuery::frame_rate, {0, 0})),
        with(&SearchQuery::channels, {1, 65535}),
        with(&SearchQuery::channels, {0, 0}),
        with(&SearchQuery::duration, quarn::DurationRange{.min = {0, 1}}),
        with(&SearchQuery::duration, quarn::DurationRange{{}, {}}),
    };
}

TEST(SearchReference, EveryQueryFormMatchesTheDisplayNamePath) {
    AssetTable table;
    for (const Asset& asset : varied_assets()) table.emplace(asset.id(), asset);
    const VisibleList list = build_visible_list(table, LIST_EVERYTHING);
    ASSERT_EQ(list.size(), varied_assets().size() - 1);  // all but the skeleton

    for (const std::string& text : MUST_MATCH) {
        SearchQuery query;
        query.names[0] = include(text);
        EXPECT_FALSE(reference_positions(query, list, table).empty()) << text << " names no asset of the fixture";
    }

    std::size_t queries = 0;
    std::size_t matching_queries = 0;
    for (const auto& names : name_term_sets(list, table)) {
        for (SearchQuery query : range_queries()) {
            std::copy(names.begin(), names.end(), query.names.begin());
            const Positions expected = reference_positions(query, list, table);
            EXPECT_EQ(matching_positions(query, list), expected) << "query " << queries;
            ++queries;
            matching_queries += expected.empty() ? 0 : 1;
        }
    }
    // The fixture exercises both outcomes broadly.
    EXPECT_GT(matching_queries, queries / 4);
    EXPECT_LT(matching_queries, queries);
}

// The fixture's records again under many folders: lists of several name blocks, in display order
// and in table order with ids that have no record between the rows.
TEST(SearchReference, ManyBlocksAndRowsWithoutRecords) {
    AssetTable table;
    std::vector<std::uint64_t> ids_with_gaps;
    for (std::uint64_t copy = 0; table.size() < 3 * VisibleList::ROWS_PER_BLOCK; ++copy) {
        for (Asset asset : varied_assets()) {
            std::visit(
                [&](auto& record) {
                    record.location.name = fmt::format("Folder{}/{}", copy, record.location.name.view());
                },
                asset.record);
            const std::uint64_t id = asset.id();
            if (table.emplace(id, std::move(asset)).second) ids_with_gaps.push_back(id);
        }
        ids_with_gaps.push_back(copy);  // no record has so small an id
    }
    const VisibleList lists[] = {build_visible_list(table, LIST_EVERYTHING), VisibleList(table, ids_with_gaps)};

    auto term_sets = fixed_term_sets();
    term_sets.push_back({include("folder1")});
    term_sets.push_back({include("folder12/"), exclude("textures")});
    for (const VisibleList& list : lists) {
        for (const auto& names : term_sets) {
            for (SearchQuery query : {SearchQuery{}, with(&SearchQuery::width, {1, 65535})}) {
                std::copy(names.begin(), names.end(), query.names.begin());
                EXPECT_EQ(matching_positions(query, list), reference_positions(query, list, table));
            }
        }
    }
}

}  // namespace
}  // namespace ombrel
