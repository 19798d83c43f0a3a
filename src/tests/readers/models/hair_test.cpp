/*
 * Tests read_hair_model, which turns a hair resource into a quarn::Model that holds one hair and
 * no meshes or bones. Each case builds a resource with the hair_resource fixture and writes it
 * into the test's own game folder as a probed entry. It is then read with a context made from the
 * test's asset table and stream cache. The cases cover how strand end offsets split the packed
 * particles into segments, how the first material name chooses a material, and how malformed, cut
 * or oversized data is refused.
 */
#include <gtest/gtest.h>

#include "src/catalogue/asset_names.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/hair_asset.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/model_resources.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// Each test gets a fresh folder, asset table and stream cache, so entries written and assets added
// in one test never reach another.
class HairReaderTest : public testing::Test {
protected:
    // Writes the resource as an entry named hair and reads it as a Hair record. The result is
    // whatever read_hair_model returns, either a model or a ReadError.
    ReadResult<quarn::Model> read(const HairResource& hair) {
        ModelRecord model;
        model.location = probe_entry(folder, "hair", hair_resource(hair));
        // Hair never comes from the stream database, whatever its stream hash.
        model.location.stream_hash = 0x1234;
        model.resource_kind = ModelResourceKind::Hair;
        return read_hair_model(context(), model);
    }

    // Made on each call from the current asset table and stream cache, so assets emplaced inside a
    // test are part of the reads that follow.
    ReadContext context() const { return make_read_context(assets, streams); }

    GameFolder folder;
    AssetTable assets;
    StreamDbCache streams;
};

// Particle i packs as (i, 65535 - i, 100), so each decoded position shows which index it came
// from. For example, count 3 gives (0,65535,100), (1,65534,100) and (2,65533,100).
std::vector<std::array<std::uint16_t, 3>> particles(std::uint16_t count) {
    std::vector<std::array<std::uint16_t, 3>> list;
    for (std::uint16_t i = 0; i < count; ++i) list.push_back({i, static_cast<std::uint16_t>(65535 - i), 100});
    return list;
}

// Ends are cumulative particle offsets, and each strand runs from the previous end to its own. A
// strand of n >= 2 particles gives segment n - 1 and keeps its particles. For ends {3,4,8}: [0,3)
// gives 2, [3,4) is dropped, and [4,8) gives 3. Particles past the last end are dropped too, as
// the "no strands" case shows.
TEST_F(HairReaderTest, StrandsTakeTheirParticlesBetweenEnds) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> ends;
        std::uint16_t particle_count;
        std::vector<std::uint32_t> segments;
        std::vector<std::uint16_t> particles;  // indices of the particles kept
    };
    const Case cases[] = {
        // Particle 3 is a one-particle strand and belongs to no strand kept.
        {"ends 3, 4, 8", {3, 4, 8}, 8, {2, 3}, {0, 1, 2, 4, 5, 6, 7}},
        {"no strands", {}, 4, {}, {}},
        {"empty and repeated ends", {0, 2, 2, 5}, 6, {1, 2}, {0, 1, 2, 3, 4}},
    };
    // Every case below uses this bias with scale 2. The closing read checks that packed 0 and
    // 65535 map to the two ends of the range.
    const quarn::Vector3 bias{1.0f, -1.0f, 0.5f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected positions use unpack_coordinate with the same scale and bias, so this pins
        // which particles are kept and their order, not the unpacking formula.
        auto model = read({.strand_ends = c.ends,
                           .particles = particles(c.particle_count),
                           .materials = {},
                           .position_bias = bias,
                           .position_scale = 2.0f});
        ASSERT_TRUE(model.has_value());
        ASSERT_EQ(model->hairs.size(), 1u);
        const auto& hair = model->hairs[0];
        EXPECT_EQ(hair.segments, c.segments);
        ASSERT_EQ(hair.particles.size(), c.particles.size());
        for (std::size_t i = 0; i < c.particles.size(); ++i) {
            const auto p = c.particles[i];
            EXPECT_EQ(hair.particles[i],
                      (quarn::Vector3{unpack_coordinate(p, 2.0f, 1.0f), unpack_coordinate(65535 - p, 2.0f, -1.0f),
                                      unpack_coordinate(100, 2.0f, 0.5f)}));
        }
        // A hair model has no name, no meshes and no bones, and its up axis is Z.
        EXPECT_FALSE(hair.name.has_value());
        EXPECT_TRUE(model->meshes.empty());
        EXPECT_TRUE(model->skeleton.bones.empty());
        EXPECT_EQ(model->up_axis, quarn::UpAxis::Z);
    }
    // The extremes of the packed range: bias, and bias + scale.
    auto model = read({.strand_ends = {2},
                       .particles = {{0, 0, 0}, {65535, 65535, 65535}},
                       .materials = {},
                       .position_bias = bias,
                       .position_scale = 2.0f});
    ASSERT_TRUE(model.has_value());
    // 65535 on every axis gives bias + 2: (1+2, -1+2, 0.5+2) = (3, 1, 2.5).
    EXPECT_EQ(model->hairs[0].particles, (std::vector<quarn::Vector3>{bias, {3.0f, 1.0f, 2.5f}}));
}

// Only the first name matters. It is looked up as "hairs/" plus the name, and it counts only when
// catalogued as a material. Any other outcome still adds exactly one material, the not_found one.
TEST_F(HairReaderTest, MaterialFromTheFirstName) {
    // A hair material whose archive does not exist, so nothing behind it can be read.
    assets.emplace(
        name_hash("hairs/hair_brown"),
        Asset{MaterialRecord{.location = {.name = "hair_brown", .archive = archive_handle(folder.path() / "none")},
                             .is_hair_material = true}});
    // Catalogued under a hairs/ id, but as an image, so it is not a material.
    assets.emplace(name_hash("hairs/hair_image"), Asset{ImageRecord{}});
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::optional<std::string> material;
    };
    const Case cases[] = {
        {"no names: no material", {}, std::nullopt},
        {"first name catalogued", {"hair_brown", "hair_image"}, "hairs/hair_brown"},
        {"first name not catalogued", {"hair_grey", "hair_brown"}, "not_found"},
        {"first name of another kind", {"hair_image"}, "not_found"},
        // The id is made from "hairs/" and the name: the bare name is not looked up.
        {"bare name", {"hairs/hair_brown"}, "not_found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two particles in one strand, so hairs[0] exists in every case.
        auto model = read({.strand_ends = {2}, .particles = particles(2), .materials = c.names});
        ASSERT_TRUE(model.has_value());
        // With no names, the model gets no material list and the hair gets no material index.
        if (!c.material) {
            EXPECT_TRUE(model->materials.empty());
            EXPECT_FALSE(model->hairs[0].material.has_value());
            continue;
        }
        ASSERT_EQ(model->materials.size(), 1u);
        // The single material always sits at index 0.
        EXPECT_EQ(model->hairs[0].material, 0u);
        if (*c.material == "not_found") {
            EXPECT_EQ(model->materials[0], not_found_material());
        } else {
            // The declaration behind the catalogued material cannot be read here, so the material
            // export names its stand-in after the hair material.
            EXPECT_EQ(model->materials[0].name, *c.material);
        }
    }
    // not_found_material is a material named not_found with no textures and no values.
    EXPECT_EQ(not_found_material(), (quarn::Material{.name = "not_found", .textures = {}, .values = {}}));
}

// A decreasing end or an end past the particle count gives Unsupported. A material name that is
// not UTF-8 gives invalid_data.
TEST_F(HairReaderTest, Failures) {
    struct Case {
        const char* what;
        HairResource hair;
        ReadError error;
    };
    const Case cases[] = {
        {"decreasing end", {.strand_ends = {3, 2}, .particles = particles(4)}, ReadError::Unsupported{}},
        {"end past the particles", {.strand_ends = {2, 5}, .particles = particles(4)}, ReadError::Unsupported{}},
        {"name that is no UTF-8",
         {.strand_ends = {}, .particles = {}, .materials = {"\xC0\xAF"}},
         ReadError(IoError::invalid_data())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(c.hair).error(), c.error);
    }

    // Every cut up to the end of the particles fails; what lies behind them is not read.
    const HairResource whole{.strand_ends = {2, 5}, .particles = particles(5), .materials = {"a", "bb"}};
    const auto bytes = hair_resource(whole);
    // The bytes the reader consumes for this resource, summed field by field as the fixture lays
    // them out. The assertion below checks that the fixture writes more than this.
    const std::size_t read_part = 32 + 4 + 9 + 57 + 2 * 4 + 4 + 5 + 6 + 5 * 8;
    ASSERT_LT(read_part, bytes.size());
    // Every shorter prefix, the empty one included, must give unexpected_eof and never a partial
    // model.
    for (std::size_t size = 0; size < read_part; ++size) {
        SCOPED_TRACE(size);
        ModelRecord model;
        model.location = probe_entry(folder, "hair", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
        EXPECT_EQ(read_hair_model(context(), model).error(), ReadError(IoError::unexpected_eof()));
    }
    ModelRecord model;
    // Exactly read_part bytes is enough, which shows that the trailing bytes are never needed.
    model.location = probe_entry(folder, "hair", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + read_part));
    EXPECT_TRUE(read_hair_model(context(), model).has_value());

    // Counts far beyond the data fail before anything is sized by them.
    auto huge = hair_resource({.strand_ends = {}, .particles = {}});
    // Bytes 4 to 7 become all 0xFF, the largest 32-bit count, while no particle data follows.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;  // particle count
    model.location = probe_entry(folder, "hair", huge);
    EXPECT_EQ(read_hair_model(context(), model).error(), ReadError(IoError::unexpected_eof()));
    huge = hair_resource({.strand_ends = {}, .particles = {}});
    // The same check for the strand count in bytes 0 to 3.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // strand count
    model.location = probe_entry(folder, "hair", huge);
    EXPECT_EQ(read_hair_model(context(), model).error(), ReadError(IoError::unexpected_eof()));
}

}  // namespace
}  // namespace ombrel
