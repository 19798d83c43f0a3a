/*
 * Tests the loader's cataloguing steps. catalogue_entry turns a type word, a name and the settings
 * bits into planned records, and replaces picks which of two records under one id stays.
 * merge_batch applies that rule in reading order and across later batches, and catalogue_archive
 * reads an index written by ArchiveBuilder into a GameFolder and probes each entry's data to fill
 * the table. PrintTo lets gtest show a PlannedRecord that does not match as its kind numbers and
 * the flags that are set. The archive tests install a decoder through ScopedOodleDecoder for their
 * whole run, so compressed payloads can be read.
 */
#include <gtest/gtest.h>

#include <array>
#include <ostream>

#include "quarn-app/core/load_bits.hpp"
#include "src/game/game_loader.hpp"
#include "src/tests/fixtures/archive_builder.hpp"
#include "src/tests/fixtures/asset_test_records.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {

// Placed in ombrel and outside the unnamed namespace so that gtest finds it by argument-dependent
// lookup for PlannedRecord; enums print as integers and only the flags that are true are named.
void PrintTo(const PlannedRecord& r, std::ostream* out) {
    *out << "{kind " << int(r.kind) << " model kind " << int(r.model_kind)
         << (r.is_hair_material ? " hair_material" : "") << (r.is_motion ? " motion" : "")
         << (r.is_compfile ? " compfile" : "") << "}";
}

namespace {

using namespace fixtures;

// The baseline settings word; RAW and RAW_ONLY each add one quarn bit to it.
constexpr std::uint32_t DEFAULT = 0x1F;
constexpr std::uint32_t RAW = 0x1F | quarn::LOAD_RAW_FILES;
constexpr std::uint32_t RAW_ONLY = 0x1F | quarn::RAW_FILES_ONLY;

// Expected records shared by many cases; every field not named keeps its default.
const PlannedRecord RAW_FILE{.kind = AssetKind::RawFile};
const PlannedRecord COMPFILE{.kind = AssetKind::RawFile, .is_compfile = true};
const PlannedRecord ENTITIES{.kind = AssetKind::WorldEntities};

TEST(LoadCatalogueEntry, TypeWordAndSettingsDecideTheRecords) {
    const struct {
        const char* type;
        const char* name;
        std::uint32_t settings;
        std::vector<PlannedRecord> records;
    } cases[] = {
        {"image", "a", DEFAULT, {{.kind = AssetKind::Image}}},
        {"model", "a", DEFAULT, {{.kind = AssetKind::Model}}},
        {"basemodel", "a", DEFAULT, {{.kind = AssetKind::Model, .model_kind = ModelResourceKind::BaseModel}}},
        {"deformmodel", "a", DEFAULT, {{.kind = AssetKind::Model, .model_kind = ModelResourceKind::DeformModel}}},
        {"hair", "a", DEFAULT, {{.kind = AssetKind::Model, .model_kind = ModelResourceKind::Hair}}},
        {"mdbreakable", "a", DEFAULT, {{.kind = AssetKind::Model, .model_kind = ModelResourceKind::Breakable}}},
        {"skeleton", "a", DEFAULT, {{.kind = AssetKind::Skeleton}}},
        {"material2", "a", DEFAULT, {{.kind = AssetKind::Material}}},
        {"hairmaterial", "a", DEFAULT, {{.kind = AssetKind::Material, .is_hair_material = true}}},
        {"anim", "a", DEFAULT, {{.kind = AssetKind::Animation}}},
        {"geistanim", "a", DEFAULT, {{.kind = AssetKind::AnimationSet}}},
        {"geistmotion", "a", DEFAULT, {{.kind = AssetKind::AnimationSet, .is_motion = true}}},
        {"staticinstances", "a", DEFAULT, {{.kind = AssetKind::World}}},
        {"geistidentity", "a", DEFAULT, {RAW_FILE}},
        // Type words compare byte for byte.
        {"Image", "a", DEFAULT, {}},
        {"image ", "a", DEFAULT, {}},
        {"Image", "a", RAW, {RAW_FILE}},
        // compfile: entities by name, a raw file by setting, both in that order.
        {"compfile", "maps/e1.entities", DEFAULT, {ENTITIES}},
        {"compfile", ".entities", DEFAULT, {ENTITIES}},
        {"compfile", "maps/e1.entities", RAW, {ENTITIES, COMPFILE}},
        {"compfile", "maps/e1.entities.bak", DEFAULT, {}},
        {"compfile", "maps/e1.txt", RAW, {COMPFILE}},
        // Embedded files the animation readers need come without the raw-file bit.
        {"rs_emb_sfile", "anim#x", DEFAULT, {RAW_FILE}},
        {"rs_emb_sfile", "geistanim#x", DEFAULT, {RAW_FILE}},
        {"rs_emb_sfile", "lipsyncanim#x", DEFAULT, {RAW_FILE}},
        {"rs_emb_sfile", "fx/anim#x", DEFAULT, {}},
        {"rs_emb_sfile", "fx/anim#x", RAW, {RAW_FILE}},
        {"decl", "a", DEFAULT, {}},
        {"decl", "a", RAW, {RAW_FILE}},
        // Everything a plain raw file, nothing else.
        {"skeleton", "a", RAW_ONLY, {RAW_FILE}},
        {"image", "a", RAW_ONLY, {RAW_FILE}},
        {"compfile", "maps/e1.entities", RAW_ONLY | quarn::LOAD_RAW_FILES, {RAW_FILE}},
        {"decl", "a", quarn::RAW_FILES_ONLY, {RAW_FILE}},
    };
    // The cases show that type words must match exactly ("Image" plans nothing without RAW), that
    // a compfile name ending in .entities (even bare ".entities") plans world entities and RAW
    // adds a compfile raw record after them, that embedded files under anim#, geistanim# or
    // lipsyncanim# come without RAW while fx/anim#x needs it, and that RAW_ONLY makes any type one
    // plain raw file.
    for (const auto& c : cases) {
        const auto plan = catalogue_entry(c.type, c.name, c.settings);
        // The records range is copied into a vector so that the whole list, order included, is
        // compared and printed.
        EXPECT_EQ(std::vector<PlannedRecord>(plan.records().begin(), plan.records().end()), c.records)
            << c.type << " " << c.name << " " << c.settings;
    }
}

// Every asset built here shares one name; the marker goes into data_offset so a test can tell
// which record survived a merge.
Asset versioned(AssetKind kind, std::uint16_t variation, std::uint64_t generation, std::uint64_t marker = 0) {
    Asset asset = testing::make_asset(kind, "same/name");
    // The record is a variant, and each alternative has a location, so one generic lambda sets the
    // fields whatever the kind chose.
    std::visit(
        [&](auto& record) {
            record.location.variation = variation;
            record.location.generation = generation;
            record.location.data_offset = marker;
        },
        asset.record);
    return asset;
}

// The cases give the rule: another kind never replaces; a greater variation wins whatever the
// generations are; at equal variation the greater generation wins; a tie keeps the existing
// record.
TEST(LoadDuplicateRule, SameKindWinsByVariationThenGeneration) {
    const auto image = AssetKind::Image;
    const auto material = AssetKind::Material;
    const auto top = std::uint64_t{1} << 63;  // generations compare unsigned
    const struct {
        const char* what;
        Asset incoming;
        Asset existing;
        bool replaces;
    } cases[] = {
        {"greater generation", versioned(image, 0, 2), versioned(image, 0, 1), true},
        {"equal generation keeps the first", versioned(image, 0, 1), versioned(image, 0, 1), false},
        {"smaller generation", versioned(image, 0, 1), versioned(image, 0, 2), false},
        {"unsigned generation", versioned(image, 0, top), versioned(image, 0, 1), true},
        {"greater variation beats generation", versioned(image, 101, 0), versioned(image, 100, 9), true},
        {"variation over none", versioned(image, 100, 0), versioned(image, 0, 9), true},
        {"smaller variation", versioned(image, 100, 9), versioned(image, 102, 0), false},
        {"equal variation, greater generation", versioned(image, 101, 5), versioned(image, 101, 4), true},
        {"other kind never", versioned(material, 102, 9), versioned(AssetKind::Model, 0, 0), false},
        {"other kind never, either way", versioned(AssetKind::Model, 102, 9), versioned(material, 0, 0), false},
    };
    for (const auto& c : cases) {
        // replaces takes the incoming record first and the existing one second.
        EXPECT_EQ(replaces(c.incoming, c.existing), c.replaces) << c.what;
    }
}

// Pairs an explicit table id with the asset, so records can be given the same id on purpose.
struct KeyedAsset {
    std::uint64_t id = 0;
    Asset asset;
};

// Merges the records in reading order with the loader's rule, one after the other.
void merge_in_order(AssetTable& table, std::vector<KeyedAsset> records) {
    // Each record is moved out at its index, so the vector is passed by value and left holding
    // moved-from assets.
    table.merge_batch(
        records.size(),
        [&](const auto& place) {
            for (std::size_t i = 0; i < records.size(); ++i) place(i, records[i].id, std::move(records[i].asset));
        },
        replaces);
}

TEST(LoadDuplicateRule, MergeKeepsTheWinnerInReadingOrder) {
    AssetTable table;
    std::vector<KeyedAsset> records;
    const auto add = [&](std::uint64_t id, Asset asset) { records.push_back({id, std::move(asset)}); };
    // Id 1: markers 10 and 11 tie on variation and generation, so 10 stays, and the material at 12
    // is another kind and is dropped.
    add(1, versioned(AssetKind::Image, 0, 5, 10));
    add(1, versioned(AssetKind::Image, 0, 5, 11));     // equal: the first stays
    add(1, versioned(AssetKind::Material, 0, 9, 12));  // other kind: dropped
    add(3, versioned(AssetKind::Image, 0, 0, 30));
    add(2, versioned(AssetKind::Model, 0, 0, 20));
    // Id 2: variation 100 beats 0 (marker 21), then generation 7 beats 0 at equal variation
    // (marker 22); three ids, so size 3.
    add(2, versioned(AssetKind::Model, 100, 0, 21));  // variation wins
    add(2, versioned(AssetKind::Model, 100, 7, 22));  // then generation
    merge_in_order(table, std::move(records));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(1).location().data_offset, 10u);
    EXPECT_EQ(table.at(2).location().data_offset, 22u);
    EXPECT_EQ(table.at(3).location().data_offset, 30u);

    // A later archive merges into the same table.
    records.clear();
    // Generation 6 beats the kept 5, so 13 replaces 10; id 3 stays from the first batch and id 4
    // is new, making four.
    add(1, versioned(AssetKind::Image, 0, 6, 13));
    add(4, versioned(AssetKind::Image, 0, 0, 40));
    merge_in_order(table, std::move(records));
    EXPECT_EQ(table.at(1).location().data_offset, 13u);
    EXPECT_EQ(table.at(3).location().data_offset, 30u);
    EXPECT_EQ(table.at(4).location().data_offset, 40u);
    EXPECT_EQ(table.size(), 4u);
}

// The kind fields a probe fills, as one comparable row.
std::array<std::uint64_t, 4> probed_fields(const Asset& asset) {
    // Unused slots stay zero, and a kind with no matching record gives all zeros, which matches
    // the {} in the cases.
    if (const auto* image = asset.get<ImageRecord>()) return {image->width, image->height, image->usage, 0};
    if (const auto* model = asset.get<ModelRecord>()) {
        return {model->mesh_count, model->bone_count, static_cast<std::uint64_t>(model->resource_kind), 0};
    }
    if (const auto* anim = asset.get<AnimationRecord>()) return {anim->frame_count, anim->frame_rate, 0, 0};
    // is_motion goes into the third slot, which is how the geistmotion cases expect a 1 there.
    if (const auto* set = asset.get<AnimationSetRecord>())
        return {set->frame_count, set->frame_rate, set->is_motion, 0};
    return {};
}

// Payloads that read fine give Loaded with their probed fields; a model with zero meshes or an
// animation with zero frames is a Placeholder; short bytes or an unhandled compression give
// NotSupported, keeping only the resource kind or motion flag from the plan.
TEST(LoadCatalogueArchive, ProbesFillRowsAndAFailedProbeListsAsNotSupported) {
    ScopedOodleDecoder decoder(stand_in_decoder());
    const auto stored = CompressionKind::Stored;
    const auto compressed = CompressionKind::Oodle;
    const auto unhandled = CompressionKind::Unhandled3;
    const struct {
        const char* type;
        std::vector<std::uint8_t> data;
        CompressionKind compression;
        AssetKind kind;
        AssetStatus status;
        std::array<std::uint64_t, 4> fields;
    } cases[] = {
        {"image",
         image_payload({.usage = 2, .mips = {{16, 8}}}),
         stored,
         AssetKind::Image,
         AssetStatus::Loaded,
         {16, 8, 2, 0}},
        {"image", image_payload({.mips = {{16, 8}}}), compressed, AssetKind::Image, AssetStatus::Loaded, {16, 8, 0, 0}},
        {"image", {31, 0}, stored, AssetKind::Image, AssetStatus::NotSupported, {}},
        {"model",
         model_payload(3),
         CompressionKind::OodleAfterHeader,
         AssetKind::Model,
         AssetStatus::Loaded,
         {3, 0, 0, 0}},
        {"model", model_payload(0), stored, AssetKind::Model, AssetStatus::Placeholder, {}},
        {"basemodel", base_model_payload(4, 1), stored, AssetKind::Model, AssetStatus::Loaded, {1, 4, 1, 0}},
        {"deformmodel", deform_model_payload({"root"}, 2), stored, AssetKind::Model, AssetStatus::Loaded, {2, 1, 2, 0}},
        {"hair", hair_payload(), CompressionKind::Oodle5, AssetKind::Model, AssetStatus::Loaded, {1, 0, 3, 0}},
        // A failed probe keeps the planned flags: they decide the id and the reader.
        {"hair", hair_payload(), unhandled, AssetKind::Model, AssetStatus::NotSupported, {0, 0, 3, 0}},
        {"mdbreakable", breakable_payload(2, 5), stored, AssetKind::Model, AssetStatus::Loaded, {5, 0, 4, 0}},
        {"mdbreakable",
         breakable_payload(2, 5),
         CompressionKind::Unhandled1,
         AssetKind::Model,
         AssetStatus::NotSupported,
         {0, 0, 4, 0}},
        {"anim", anim_payload("s", 12, 30), compressed, AssetKind::Animation, AssetStatus::Loaded, {12, 30, 0, 0}},
        {"anim", anim_payload("s", 0, 30), stored, AssetKind::Animation, AssetStatus::Placeholder, {0, 30, 0, 0}},
        {"anim", {9, 0, 0, 0}, stored, AssetKind::Animation, AssetStatus::NotSupported, {}},
        {"geistanim",
         geistanim_payload({.word_a = 0x026DB75F, .frame_count = 40, .frame_rate = 20}),
         compressed,
         AssetKind::AnimationSet,
         AssetStatus::Loaded,
         {40, 20, 0, 0}},
        {"geistmotion",
         geistmotion_payload(0x026DB75F, 0),
         stored,
         AssetKind::AnimationSet,
         AssetStatus::Loaded,
         {1, 1, 1, 0}},
        {"geistmotion", {1, 2}, stored, AssetKind::AnimationSet, AssetStatus::NotSupported, {0, 0, 1, 0}},
        // Kinds without a probe never read their data, so an unhandled kind does not matter.
        {"skeleton", {1}, unhandled, AssetKind::Skeleton, AssetStatus::Loaded, {}},
    };

    ArchiveBuilder archive;
    // This entry comes first but never enters the table, so table entry i still lines up with case
    // i.
    archive.add_stored("image", "no/data", {});  // entries without data never enter
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string name = "entry" + std::to_string(i);
        if (c.compression == stored) {
            archive.add_stored(c.type, name, c.data);
        } else if (c.compression == unhandled || c.compression == CompressionKind::Unhandled1) {
            archive.add({.type = c.type,
                         .name = name,
                         .stored = c.data,
                         .raw_size = c.data.size(),
                         .compression = c.compression});
        } else {
            // Compressed with stand_in_compress, which the installed decoder must read back to the
            // original size given.
            archive.add_compressed(c.type, name, stand_in_compress(c.data), c.data.size(), c.compression);
        }
    }
    GameFolder folder;
    const auto index = ResourceFile::read_index(folder.write("a.resources", archive));
    ASSERT_TRUE(index.has_value());

    AssetTable table;
    // DEFAULT adds no raw-file records, so each case gives exactly one row.
    ASSERT_TRUE(catalogue_archive(*index, DEFAULT, table));
    ASSERT_EQ(table.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Entries come back in archive order, and the key must equal the id the asset works out
        // for itself.
        const auto& [id, asset] = table.entry(i);
        SCOPED_TRACE(std::string(c.type) + " entry" + std::to_string(i));
        EXPECT_EQ(asset.location().name, "entry" + std::to_string(i));
        EXPECT_EQ(id, asset.id());
        EXPECT_EQ(asset.kind(), c.kind);
        EXPECT_EQ(asset.status(), c.status);
        EXPECT_EQ(probed_fields(asset), c.fields);
    }
}

TEST(LoadCatalogueArchive, ParallelProbesKeepTableOrder) {
    // Many probed entries with a compfile among them, which adds two records at one place.
    ArchiveBuilder archive;
    std::vector<std::string> expected;
    for (std::uint32_t i = 0; i < 600; ++i) {
        const auto name = "m" + std::to_string(i);
        archive.add_stored("model", name, model_payload(i));
        expected.push_back(name);
        // The compfile sits after m300, so table positions 301 and 302 are its two records and
        // m599 moves to 601.
        if (i == 300) {
            archive.add_stored("compfile", "c.entities", {1});
            expected.insert(expected.end(), {"c.entities", "c.entities"});
        }
    }
    GameFolder folder;
    const auto index = ResourceFile::read_index(folder.write("a.resources", archive));
    ASSERT_TRUE(index.has_value());

    AssetTable table;
    // RAW is what makes the compfile give its second record.
    ASSERT_TRUE(catalogue_archive(*index, RAW, table));
    ASSERT_EQ(table.size(), expected.size());
    // Names in the table must follow archive order even though the probes may finish out of order.
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table.entry(i).second.location().name, expected[i]) << i;
    }
    EXPECT_EQ(table.entry(301).second.kind(), AssetKind::WorldEntities);
    EXPECT_EQ(table.entry(302).second.kind(), AssetKind::RawFile);
    // model_payload(i) gives i meshes, so the last model, at 599 + 2, must report 599.
    EXPECT_EQ(table.entry(599 + 2).second.get<ModelRecord>()->mesh_count, 599u);
}

}  // namespace
}  // namespace ombrel
