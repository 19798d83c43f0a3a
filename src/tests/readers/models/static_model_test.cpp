/*
 * Tests read_model and read_breakable_model. They build a quarn::Model from a model entry in an
 * archive and, for streamed models, a geometry block found by key in mounted stream databases.
 * model_resource and breakable_resource build both parts from fixture meshes.
 * ModelReaderTest::entry writes the entry, writes and mounts the block when a key is given, and
 * returns the record. expect_mesh checks the decoded vertices and faces against the fixture. The
 * cases cover each version and how it finds its block key, float and compressed streams, inline
 * vertices, material lookup, and the errors for missing blocks, unknown layouts, faces past the
 * vertices and cut data.
 */
#include <gtest/gtest.h>

#include "src/catalogue/asset_names.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/readers/models/static_model_asset.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/game_folder.hpp"
#include "src/tests/fixtures/model_resources.hpp"
#include "src/tests/fixtures/probe_payloads.hpp"
#include "src/tests/fixtures/stand_in_decoder.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::IoError;

// The error that every read of cut data is expected to give.
ReadError eof() { return IoError::unexpected_eof(); }

// Vertices A and B put 0 and 65535 into position and uv, so both ends of the unpacked range are
// checked.
const FixtureVertex VERTEX_A{{0, 65535, 32768}, {255, 128, 128}, {0, 65535}, {1, 2, 3, 4}};
const FixtureVertex VERTEX_B{{65535, 0, 1}, {128, 128, 0}, {32768, 1}, {250, 251, 252, 253}};
const FixtureVertex VERTEX_C{{7, 8, 9}, {128, 255, 128}, {10, 20}, {9, 8, 7, 6}};

// A game folder with the catalogue stores a reader's context needs.
class ModelReaderTest : public testing::Test {
protected:
    // The entry in an archive of its own and, when given, its geometry under `key` in a stream
    // database of its own, mounted with the others. Keys are unique per test: the order in which
    // files holding the same key are mounted is the folder's listing order.
    ModelRecord entry(const BuiltModel& built, std::uint32_t version, std::uint64_t stream_hash,
                      std::optional<std::uint64_t> key, bool breakable = false, bool compressed = false) {
        ModelRecord model;
        // Breakable entries are written under the name mdbreakable, all others under model.
        model.location = probe_entry(folder, breakable ? "mdbreakable" : "model", built.entry);
        // Version and stream hash are set on the record after probing, so a test chooses them
        // apart from the entry's bytes.
        model.location.version = version;
        model.location.stream_hash = stream_hash;
        if (breakable) model.resource_kind = ModelResourceKind::Breakable;
        // With no key, no block is written. Tests use this to make the stream missing, or to read
        // inline vertices that need no block.
        if (key) {
            write_geometry_block(folder, *key, built.geometry, compressed);
            // Mounting the folder again after each new block makes that block findable by its key.
            EXPECT_TRUE(streams.mount(folder.path()).has_value());
        }
        return model;
    }

    // A location whose archive does not exist: reading it fails.
    ResourceLocation unreadable(const std::string& name) const {
        return {.name = name, .archive = archive_handle(folder.path() / "none")};
    }

    // A catalogued asset under the id a model's material name gives.
    void add_asset(const std::string& id_text, Asset::Record record) {
        // The id is name_hash of the full text, such as "models/rock".
        assets.emplace(name_hash(id_text), Asset{std::move(record)});
    }

    ReadContext context() const { return make_read_context(assets, streams); }

    GameFolder folder;
    AssetTable assets;
    StreamDbCache streams;
};

// What the decoding should give for a fixture mesh read through packed (or float) streams.
void expect_mesh(const quarn::Mesh& mesh, const FixtureMesh& fixture, std::uint64_t material, bool packed) {
    EXPECT_EQ(mesh.material, material);
    ASSERT_EQ(mesh.vertices.len(), fixture.vertices.size());
    for (std::uint64_t v = 0; v < fixture.vertices.size(); ++v) {
        const auto& f = fixture.vertices[v];
        // Packed streams unpack each 16-bit value with scale and bias. Float streams hold the
        // fixture number itself, converted to float.
        const auto coordinate = [&](std::uint16_t value, float scale, float bias) {
            return packed ? unpack_coordinate(value, scale, bias) : static_cast<float>(value);
        };
        const auto& bias = fixture.position_bias;
        EXPECT_EQ(mesh.vertices.position(v),
                  (quarn::Vector3{coordinate(f.position[0], fixture.position_scale, bias.x),
                                  coordinate(f.position[1], fixture.position_scale, bias.y),
                                  coordinate(f.position[2], fixture.position_scale, bias.z)}));
        // The three normal bytes are joined low byte first into one value: {255,128,128} becomes
        // 0x8080FF. Normals are checked this way for float streams too.
        EXPECT_EQ(mesh.vertices.normal(v), unpack_normal(f.normal[0] | f.normal[1] << 8 | f.normal[2] << 16));
        EXPECT_EQ(mesh.vertices.uv(v, 0), (quarn::Vector2{coordinate(f.uv[0], fixture.uv_scale, fixture.uv_bias.x),
                                                          coordinate(f.uv[1], fixture.uv_scale, fixture.uv_bias.y)}));
        // Colour is compared without conversion.
        EXPECT_EQ(mesh.vertices.colour(v, 0), f.colour);
    }
    ASSERT_EQ(mesh.faces.size(), fixture.faces.size());
    for (std::size_t i = 0; i < fixture.faces.size(); ++i) {
        EXPECT_EQ(mesh.faces[i], (quarn::Face{fixture.faces[i][0], fixture.faces[i][1], fixture.faces[i][2]}));
    }
}

// Three meshes: a full one with two faces, one with no vertices or faces, and one with two
// vertices and one face. Their material names are looked up by the tests that add assets.
std::vector<FixtureMesh> three_meshes() {
    FixtureMesh first{.material = "models/rock",
                      .position_bias = {1.0f, -2.0f, 0.5f},
                      .position_scale = 4.0f,
                      .uv_bias = {-1.0f, 0.25f},
                      .uv_scale = 2.0f,
                      .vertices = {VERTEX_A, VERTEX_B, VERTEX_C},
                      .faces = {{0, 1, 2}, {2, 1, 0}},
                      .second_index_count = 6};
    FixtureMesh empty{.material = "models/nothing"};
    FixtureMesh third{.material = "models/missing", .vertices = {VERTEX_C, VERTEX_A}, .faces = {{1, 0, 1}}};
    return {first, empty, third};
}

// From version 79, a non-zero lod_key in the header is the block key. Otherwise the key is the
// stream hash shifted left by 4, so for version 76, 0xF000000000000001 << 4 gives 0x10.
TEST_F(ModelReaderTest, StreamedModelInEveryVersion) {
    struct Case {
        std::uint32_t version;
        std::uint64_t lod_key;
        std::uint64_t hash;
        std::uint64_t stream_key;  // where the block is found
    };
    const Case cases[] = {
        {76, 0, 0xF000000000000001, 0x10},  // the top bits of the hash are lost
        {78, 0x99, 2, 2 << 4},              // no key in the header before 79, whatever is written
        {79, 0x1234, 3, 0x1234},
        {79, 0, 4, 4 << 4},
        {80, 0x5678, 5, 0x5678},
        {81, 0x5679, 6, 0x5679},
        {82, 0x567A, 7, 0x567A},
    };
    // A catalogued material whose archive is missing, so its name survives but nothing behind it
    // is read.
    add_asset("models/rock", MaterialRecord{.location = unreadable("models/rock")});
    add_asset("models/missing", ImageRecord{});  // not a material
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        auto meshes = three_meshes();
        if (c.version == 76) meshes[0].second_index_count = 0;  // no second set in that layout
        const auto built =
            model_resource({.version = c.version, .lod_count = 5, .meshes = meshes, .lod_key = c.lod_key});
        auto model = read_model(context(), entry(built, c.version, c.hash, c.stream_key));
        ASSERT_TRUE(model.has_value());
        // The empty record gives no mesh but keeps its material; the third mesh has material 2.
        ASSERT_EQ(model->meshes.size(), 2u);
        expect_mesh(model->meshes[0], meshes[0], 0, true);
        expect_mesh(model->meshes[1], meshes[2], 2, true);
        // One material is kept per mesh record, the empty one included.
        ASSERT_EQ(model->materials.size(), 3u);
        EXPECT_EQ(model->materials[0].name, "models/rock");
        // An uncatalogued name and a name catalogued as a non-material both become not_found.
        EXPECT_EQ(model->materials[1].name, "not_found");
        EXPECT_EQ(model->materials[2].name, "not_found");
        EXPECT_TRUE(model->materials[2].textures.empty());
        EXPECT_TRUE(model->skeleton.bones.empty());
        EXPECT_TRUE(model->hairs.empty());
        EXPECT_EQ(model->up_axis, quarn::UpAxis::Z);
    }
}

TEST_F(ModelReaderTest, FloatStreamsAndCompressedGeometry) {
    // Installs a decoder for the rest of the test, which the compressed block written below needs.
    ScopedOodleDecoder decoder(stand_in_decoder());
    auto meshes = three_meshes();
    // This stream table makes the first mesh's streams floats, so expect_mesh compares raw values.
    const auto built =
        model_resource({.meshes = meshes, .tables = {{.position_kind = 1, .uv_kind = 0x8000}}, .lod_key = 7});
    // Version 82, hash 0 and key 7, with the block written compressed.
    auto model = read_model(context(), entry(built, 82, 0, 7, false, true));
    ASSERT_TRUE(model.has_value());
    ASSERT_EQ(model->meshes.size(), 2u);
    expect_mesh(model->meshes[0], meshes[0], 0, false);
}

TEST_F(ModelReaderTest, InlineVertices) {
    auto meshes = three_meshes();
    meshes[2].layout_flags = 2;  // 40-byte vertices with the UV at 12
    // With streamed false, the vertices sit in the entry itself, so no key and no block are given.
    const auto built = model_resource({.version = 80, .streamed = false, .meshes = meshes});
    auto model = read_model(context(), entry(built, 80, 0, std::nullopt));
    ASSERT_TRUE(model.has_value());
    // Inline meshes are all kept, also an empty one.
    ASSERT_EQ(model->meshes.size(), 3u);
    expect_mesh(model->meshes[0], meshes[0], 0, false);
    expect_mesh(model->meshes[1], meshes[1], 1, false);
    expect_mesh(model->meshes[2], meshes[2], 2, false);
}

// Even a model with no meshes needs its geometry block. Without it the read fails with
// StreamMissing; with it the result is an empty model.
TEST_F(ModelReaderTest, ModelWithoutMeshesStillReadsItsGeometry) {
    const auto built = model_resource({.meshes = {}, .lod_key = 11});
    auto missing = read_model(context(), entry(built, 82, 0, std::nullopt));
    EXPECT_EQ(missing.error(), ReadError::StreamMissing{});

    auto model = read_model(context(), entry(built, 82, 0, 11));
    ASSERT_TRUE(model.has_value());
    EXPECT_TRUE(model->meshes.empty());
    EXPECT_TRUE(model->materials.empty());
}

TEST_F(ModelReaderTest, Failures) {
    auto meshes = three_meshes();
    auto other_layout = meshes;
    other_layout[2].layout_id = 9;  // its streams are in no table of the first LOD block
    struct Case {
        const char* what;
        BuiltModel built;
        std::optional<std::uint64_t> key;
        ReadError error;
    };
    // A streamed model whose entry gets one word patched below.
    auto marked = model_resource({.meshes = meshes, .lod_key = 4});
    // The word before the first record: behind the head, the name and 8 bytes.
    patch_u32(marked.entry, 44 + 4 + meshes[0].material.size() + 8, 1);
    auto face_past_vertices = meshes;
    face_past_vertices[2].faces = {{0, 1, 2}};
    // The same bad face as a streamed case, with vertices in the entry instead.
    auto inline_bad_face = model_resource({.streamed = false, .meshes = face_past_vertices});
    Case cases[] = {
        {"streamed block missing", model_resource({.meshes = meshes, .lod_key = 3}), std::nullopt,
         ReadError::StreamMissing{}},
        {"non-zero word before a record", marked, 4, ReadError::Unsupported{}},
        {"no table for a mesh's layout", model_resource({.meshes = other_layout, .tables = {{}}, .lod_key = 5}), 5,
         ReadError::Unsupported{}},
        // Fewer than four levels: the discarded-block count wraps and runs off the data.
        {"streamed with three levels", model_resource({.lod_count = 3, .meshes = meshes, .lod_key = 6}), 6, eof()},
        {"streamed face past the vertices", model_resource({.meshes = face_past_vertices, .lod_key = 7}), 7, eof()},
        {"inline face past the vertices", inline_bad_face, std::nullopt, eof()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is read as version 82 with stream hash 0.
        EXPECT_EQ(read_model(context(), entry(c.built, 82, 0, c.key)).error(), c.error);
    }
}

TEST_F(ModelReaderTest, TruncationAnywhereFails) {
    const auto meshes = three_meshes();
    struct Case {
        std::uint32_t version;
        BuiltModel whole;
        std::optional<std::uint64_t> key;
    };
    const Case cases[] = {
        {82, model_resource({.meshes = meshes, .lod_key = 5}), 5},
        {81, model_resource({.version = 81, .streamed = false, .meshes = meshes}), std::nullopt},
    };
    for (const auto& [version, whole, key] : cases) {
        SCOPED_TRACE(version);
        // The full read mounts the block first. Later cuts pass no key, so they still find it and
        // only the entry is short.
        ASSERT_TRUE(read_model(context(), entry(whole, version, 0, key)).has_value());
        // Every cut of the entry, in steps that hit each region; the geometry block stays whole.
        for (std::size_t size = 0; size < whole.entry.size(); size += 3) {
            SCOPED_TRACE(size);
            // An empty geometry part, so entry writes no new block.
            BuiltModel cut{std::vector<std::uint8_t>(whole.entry.begin(), whole.entry.begin() + size), {}};
            auto model = read_model(context(), entry(cut, version, 0, std::nullopt));
            ASSERT_FALSE(model.has_value());
            EXPECT_EQ(model.error(), eof());
        }
    }
    // A stored geometry block shorter than its LOD header says is taken for a compressed one,
    // which the stand-in decoder refuses.
    ScopedOodleDecoder decoder(stand_in_decoder());
    auto short_block = model_resource({.meshes = meshes, .lod_key = 6});
    // Dropping one byte makes the block shorter than its LOD header says.
    short_block.geometry.resize(short_block.geometry.size() - 1);
    auto model = read_model(context(), entry(short_block, 82, 0, 6));
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error(), ReadError::Decompression{});
}

// Breakable models follow the same key rule as plain ones. Version 78 uses hash 4 << 4 = 0x40, and
// version 82 uses its lod key.
TEST_F(ModelReaderTest, BreakableModel) {
    auto meshes = three_meshes();
    add_asset("models/rock", MaterialRecord{.location = unreadable("models/rock")});
    struct Case {
        std::uint32_t version;
        std::uint64_t lod_key;
        std::uint64_t stream_key;
    };
    for (const auto& c : {Case{78, 0, 0x40}, Case{82, 0x76, 0x76}}) {
        SCOPED_TRACE(c.version);
        const auto built = breakable_resource({.version = c.version, .meshes = meshes, .lod_key = c.lod_key});
        // Read as breakable with stream hash 4, so the mdbreakable name and the Breakable kind are
        // used.
        auto model = read_breakable_model(context(), entry(built, c.version, 4, c.stream_key, true));
        ASSERT_TRUE(model.has_value());
        ASSERT_EQ(model->meshes.size(), 2u);
        expect_mesh(model->meshes[0], meshes[0], 0, true);
        expect_mesh(model->meshes[1], meshes[2], 2, true);
        ASSERT_EQ(model->materials.size(), 3u);
        EXPECT_EQ(model->materials[0].name, "models/rock");
        EXPECT_EQ(model->materials[2].name, "not_found");
    }

    const auto built = breakable_resource({.meshes = meshes, .lod_key = 0x77});
    // Before the block under 0x77 is mounted, the read fails with StreamMissing. Once it is
    // mounted, the same entry reads.
    EXPECT_EQ(read_breakable_model(context(), entry(built, 82, 4, std::nullopt, true)).error(),
              ReadError::StreamMissing{});
    ASSERT_TRUE(read_breakable_model(context(), entry(built, 82, 4, 0x77, true)).has_value());
    // Cuts in steps of 5 bytes. The block under 0x77 stays mounted, so each failure comes from the
    // short entry alone.
    for (std::size_t size = 0; size < built.entry.size(); size += 5) {
        SCOPED_TRACE(size);
        BuiltModel cut{std::vector<std::uint8_t>(built.entry.begin(), built.entry.begin() + size), {}};
        EXPECT_EQ(read_breakable_model(context(), entry(cut, 82, 4, std::nullopt, true)).error(), eof());
    }
}

}  // namespace
}  // namespace ombrel
