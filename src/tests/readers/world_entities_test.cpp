/*
 * Tests for reading the entities entry and for finding the models its entities place.
 * read_entities_text reads a 16-byte header, raw size then stored size as two u64 values, followed
 * by the stored block, and returns the decoded UTF-8 text or a ReadError. parse_entities and
 * entity_models then turn that text into EntityModel values. The helpers build cursors and
 * hand-made entries, so a header can claim sizes its bytes do not back. Tests that decode install
 * a fixture decoder for their own scope.
 */
#include "src/readers/world_entities.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/peak_memory.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"
#include "src/tests/fixtures/world_resources.hpp"

namespace ombrel {
namespace {

using fixtures::EntityFields;
using Texts = std::vector<std::string>;

// Each case gets a fresh cursor, so reading always starts at the entry's first header byte.
ReadResult<std::string> read_text(std::vector<std::uint8_t> bytes) {
    quarn::ByteCursor cursor(std::move(bytes));
    return read_entities_text(cursor);
}

// Writes the two sizes exactly as given, so a test can pair any claim with any stored bytes. For
// example, (0, 0, {}) gives a 16-byte entry with an empty block.
std::vector<std::uint8_t> entry_with_header(std::uint64_t raw_size, std::uint64_t stored_size,
                                            std::vector<std::uint8_t> stored) {
    fixtures::ByteWriter out;
    out.put_u64(raw_size).put_u64(stored_size).put_bytes(stored);
    return std::move(out).take();
}

TEST(EntitiesText, DecompressesTheStoredText) {
    // The decoder is installed only while `decoder` lives, so it must be declared before the read.
    const ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    EXPECT_EQ(read_text(fixtures::entities_entry("Version 7\n")), "Version 7\n");
}

TEST(EntitiesText, RefusesShortOrClaimedOrBadData) {
    const ScopedOodleDecoder decoder(fixtures::stand_in_decoder());
    const auto good = fixtures::entities_entry("entity { }");
    // The stored block of a well-formed entry without its 16-byte header, reused under hand-made
    // headers.
    const auto block = std::vector<std::uint8_t>(good.begin() + 16, good.end());
    // 0xFF can never appear in UTF-8, so the decoded text must be refused after decompression
    // succeeds.
    const auto not_utf8 = fixtures::entities_entry("model = \"\xFF\";");
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        ReadError error;
    };
    // Worked sizes: 12 bytes is less than the 16-byte header. An all-ones stored size must fail as
    // end of data, not as an allocation. "entity { }" is 10 bytes, so a raw size of 11 makes the
    // decoder come up one byte short.
    const Case cases[] = {
        {"no header", {}, quarn::IoError::unexpected_eof()},
        {"half a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), quarn::IoError::unexpected_eof()},
        {"stored bytes cut", std::vector<std::uint8_t>(good.begin(), good.end() - 1), quarn::IoError::unexpected_eof()},
        {"stored size past the data", entry_with_header(10, ~std::uint64_t{0}, block),
         quarn::IoError::unexpected_eof()},
        {"raw size past the cap", entry_with_header(MAX_ENTITIES_TEXT_SIZE + 1, block.size(), block),
         quarn::IoError::out_of_memory()},
        {"raw size the block does not hold", entry_with_header(11, block.size(), block), ReadError::Decompression{}},
        {"text not UTF-8", not_utf8, quarn::IoError::invalid_data()},
    };
    for (const auto& c : cases) {
        const auto text = read_text(c.bytes);
        // ASSERT ends the whole test on a success, because text.error() may only be read from a
        // failure.
        ASSERT_FALSE(text) << c.what;
        EXPECT_EQ(text.error(), c.error) << c.what;
    }
}

// A zero raw size with nothing stored reads as empty text, not as an error, and this test installs
// no decoder.
TEST(EntitiesText, AnEmptyEntryIsAnEmptyText) { EXPECT_EQ(read_text(entry_with_header(0, 0, {})), ""); }

// Real streams of a few stored bytes: a large text is held once while it is read, not as decoded
// bytes and then again as text, and a claim the stream cannot back costs only what does decode.
TEST(EntitiesText, AClaimedSizeCostsItsSizeOnce) {
    constexpr std::size_t BLOCKS = 256;
    // A block of 256 KiB, as the 64 MiB total implies, repeated 256 times.
    constexpr std::uint64_t TEXT_SIZE = BLOCKS * fixtures::MEMSET_BLOCK_SIZE;  // 64 MiB from 1.5 KiB
    const auto text_entry = fixtures::memset_entities_entry(BLOCKS, 'x');
    const auto held = fixtures::memset_entities_entry(4, 'x');
    // Reuses held's four-block stream under a header claiming the full cap, so decoding runs out
    // of data long before the claimed size.
    const auto claim = entry_with_header(MAX_ENTITIES_TEXT_SIZE, held.size() - 16, {held.begin() + 16, held.end()});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> entry;
        std::optional<ReadError> error;  // none: the text is TEXT_SIZE bytes of "x"
        // Upper bound on peak growth. TEXT_SIZE plus a quarter allows the text to be held once but
        // never twice; a quarter of the cap shows the claim was not allocated and filled.
        std::uint64_t most_grown;
    };
    const Case cases[] = {
        {"a large text", text_entry, {}, TEXT_SIZE + TEXT_SIZE / 4},
        // Pages the decoder never reaches are never touched (the sanitizers' shadow of them aside).
        {"a gigabyte claimed, a megabyte held", claim, ReadError::Decompression{}, MAX_ENTITIES_TEXT_SIZE / 4},
    };
    for (const auto& c : cases) {
        // The cursor is built before the reset, so its setup falls outside the measurement.
        quarn::ByteCursor cursor(c.entry);
        fixtures::reset_peak_memory();
        // The baseline is taken after the reset, so `grown` counts only what read_entities_text
        // adds.
        const std::uint64_t before = fixtures::peak_memory();
        const auto text = read_entities_text(cursor);
        const std::uint64_t grown = fixtures::peak_memory() - before;
        // Shifting by 20 reports the growth in whole MiB.
        EXPECT_LT(grown, c.most_grown) << c.what << " took " << (grown >> 20) << " MiB";
        if (c.error) {
            EXPECT_EQ(text, std::unexpected(*c.error)) << c.what;
        } else {
            ASSERT_TRUE(text) << c.what;
            EXPECT_EQ(text->size(), TEXT_SIZE);
            // npos means every byte of the text is 'x'.
            EXPECT_EQ(text->find_first_not_of('x'), std::string::npos);
        }
    }
}

std::vector<EntityModel> models_of(const std::string& text) {
    const auto blocks = parse_entities(text);
    EXPECT_TRUE(blocks) << text;
    // A parse failure is already reported above; returning no models makes the caller's comparison
    // fail too instead of dereferencing an empty result.
    return blocks ? entity_models(*blocks) : std::vector<EntityModel>{};
}

Texts model_texts(const std::vector<EntityModel>& models) {
    Texts texts;
    for (const auto& model : models) texts.push_back(model.model);
    return texts;
}

// Which entities name a model: only the first definition counts, its class must be a component
// entity, and every block on the way to the model must hold something.
TEST(EntityModels, FollowsTheFirstDefinitionToItsRenderModel) {
    const std::string component = "class = \"idComponentEntity\";";
    const std::string model_path =
        "edit = { components = { item[5165463270223171527] = { object = { renderModelInfo = { MODEL } } } } }";
    // Wraps a body in one entity holding a single definition named e.
    const auto entity = [&](const std::string& body) { return "entity { entityDef e { " + body + " } }\n"; };
    const auto with_model = [&](const std::string& model) {
        std::string path = model_path;
        // 5 is the length of "MODEL", the placeholder inside model_path.
        path.replace(path.find("MODEL"), 5, model);
        return path;
    };
    struct Case {
        const char* what;
        std::string text;
        Texts models;
    };
    // Worked cases: "Props/Crate.LWO" comes back lowercased. Under "item[1]" nothing is found, so
    // only the item id in model_path leads to a model. With two classes, the first one,
    // idComponentEntity, decides.
    const Case cases[] = {
        {"a component entity", entity(component + with_model("model = \"Props/Crate.LWO\";")), {"props/crate.lwo"}},
        {"another class", entity("class = \"idStaticEntity\";" + with_model("model = \"a\";")), {}},
        {"class not a string", entity("class = 5; " + with_model("model = \"a\";")), {}},
        {"no class", entity(with_model("model = \"a\";")), {}},
        {"model not a string", entity(component + with_model("model = 7;")), {}},
        {"empty model", entity(component + with_model("model = \"\";")), {}},
        {"no model", entity(component + with_model("skin = \"a\";")), {}},
        {"empty object block",
         entity(component + "edit = { components = { item[5165463270223171527] = "
                            "{ object = { } } } }"),
         {}},
        {"other component",
         entity(component + "edit = { components = { item[1] = { object = { renderModelInfo "
                            "= { model = \"a\"; } } } } }"),
         {}},
        {"second definition ignored",
         "entity { entityDef a { class = \"idStaticEntity\"; } entityDef b { " + component +
             with_model("model = \"b\";") + " } }\n",
         {}},
        {"first class decides",
         entity(component + "class = \"idStaticEntity\";" + with_model("model = \"a\";")),
         {"a"}},
        {"bare block", "{ entityDef e { " + component + with_model("model = \"a\";") + " } }\n", {}},
        {"empty entity", "entity { }\n", {}},
        {"normalised",
         entity(component + with_model("model = \"md6def/Barrel_breakable.idasset\";")),
         {"models/barrel"}},
    };
    for (const auto& c : cases) EXPECT_EQ(model_texts(models_of(c.text)), c.models) << c.what;
}

TEST(EntityModels, PlacesTheModelByItsSpawnValues) {
    // The first entity gives only x of spawnScale, and the second gives no spawn values at all.
    const auto text = fixtures::entities_text(
        {{.model = "a", .edit = "spawnPosition = { x = 1; y = 2.5; z = -3; }\nspawnScale = { x = 2; }\n"},
         {.model = "b"}});
    const auto models = models_of(text);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].position, (quarn::Vector3{1, 2.5f, -3}));
    // Scale axes that are not given default to 1, not 0.
    EXPECT_EQ(models[0].scale, (quarn::Vector3{2, 1, 1}));
    EXPECT_EQ(models[1].position, (quarn::Vector3{}));
    EXPECT_EQ(models[1].orientation, (quarn::Quaternion{}));
    EXPECT_EQ(models[1].scale, (quarn::Vector3{1, 1, 1}));
}

TEST(EntityModels, NormalisesDefinitionNames) {
    // A leading "md6def/" becomes "models/" and a trailing "_breakable.idasset" is dropped, each
    // on its own. A prefix that appears later, or a bare ".idasset" suffix, is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"md6def/props/barrel_breakable.idasset", "models/props/barrel"},
        {"md6def/props/barrel.idasset", "models/props/barrel.idasset"},
        {"props/md6def/barrel_breakable.idasset", "props/md6def/barrel"},
        {"models/props/barrel.lwo", "models/props/barrel.lwo"},
        {"_breakable.idasset", ""},
    };
    for (const auto& [model, normalised] : cases) EXPECT_EQ(normalize_entity_model(model), normalised) << model;
}

TEST(EntityModels, CandidatesTryEachExtensionInOrder) {
    struct Case {
        const char* model;
        Texts candidates;
    };
    // Candidates are the name as given, then the stem with six extensions, one of them the vpaint
    // form that names the stem twice. Duplicates are kept, so "props/a.lwo" appears twice.
    const Case cases[] = {
        {"models/props/barrel",
         {"models/props/barrel", "models/props/barrel.breakablemesh", "models/props/barrel.lwo",
          "models/props/barrel.lwo$vpaint=vpaint/models/props/barrel.vpaint", "models/props/barrel.bmodel",
          "models/props/barrel.md6mesh", "models/props/barrel.stsdk"}},
        {"props/a.lwo",
         {"props/a.lwo", "props/a.breakablemesh", "props/a.lwo", "props/a.lwo$vpaint=vpaint/props/a.vpaint",
          "props/a.bmodel", "props/a.md6mesh", "props/a.stsdk"}},
        // Only the last component's dot starts an extension, and not when it leads the component.
        {"v1.2/.crate",
         {"v1.2/.crate", "v1.2/.crate.breakablemesh", "v1.2/.crate.lwo",
          "v1.2/.crate.lwo$vpaint=vpaint/v1.2/.crate.vpaint", "v1.2/.crate.bmodel", "v1.2/.crate.md6mesh",
          "v1.2/.crate.stsdk"}},
    };
    // The list is compared whole, so both the order and any duplicates are checked.
    for (const auto& c : cases) EXPECT_EQ(entity_model_candidates(c.model), c.candidates) << c.model;
}

}  // namespace
}  // namespace ombrel
