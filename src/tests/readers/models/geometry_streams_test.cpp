/*
 * Checks the geometry readers of models: stream tables, the LOD header, mesh vertex and face
 * streams, and name blocks. Byte images come from ByteWriter and the fixture builders; they are
 * read through a ByteCursor, and the tests compare fields, final cursor positions and errors.
 * decode_all chains the steps: it parses each built table as a static-model table, then decodes
 * every mesh from the shared block with those tables. Truncation cases cut the bytes at each
 * shorter length and expect unexpected EOF.
 */
#include <gtest/gtest.h>

#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/tests/fixtures/byte_writer.hpp"
#include "src/tests/fixtures/model_resources.hpp"

namespace ombrel {
namespace {

using namespace fixtures;
using quarn::ByteCursor;
using quarn::IoError;

// The kind picks what is read after a table's face offset: nothing for STATIC, an extension block
// for BASE, a 28-byte block for DEFORM.
constexpr ModelResourceKind STATIC = ModelResourceKind::Model;
constexpr ModelResourceKind BASE = ModelResourceKind::BaseModel;
constexpr ModelResourceKind DEFORM = ModelResourceKind::DeformModel;

// The error every truncated read must return.
ReadError eof() { return IoError::unexpected_eof(); }

// A table head, `kinds` and `offsets` as given (so the count may differ from the pairs written),
// the face offset, then `tail`.
std::vector<std::uint8_t> table_bytes(std::uint32_t count, const std::vector<std::uint32_t>& words,
                                      std::uint32_t face_offset, const std::vector<std::uint32_t>& tail = {}) {
    // The head is layout flags 0x41 (u16), layout id 7 (u16), block size 1234 (u32) and the stream
    // count: 12 bytes.
    ByteWriter out;
    out.put_u16(0x41).put_u16(7).put_u32(1234).put_u32(count);
    // Words go out as given; for count n the reader takes n kinds and then n offsets.
    for (auto w : words) out.put_u32(w);
    out.put_u32(face_offset);
    for (auto w : tail) out.put_u32(w);
    return std::move(out).take();
}

TEST(StreamTable, AssignsStreamsByKind) {
    // Six kinds (32, 20, 0x20000, 8, 64, 2), then their six offsets (100 to 600) in the same
    // order, then face offset 700: 12 + 48 + 4 = 64 bytes.
    ByteCursor cursor(table_bytes(6, {32, 20, 0x20000, 8, 64, 2, 100, 200, 300, 400, 500, 600}, 700));
    auto table = read_stream_table(cursor, STATIC);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(cursor.position(), cursor.length());
    EXPECT_EQ(table->head.layout_flags, 0x41);
    EXPECT_EQ(table->head.layout_id, 7);
    EXPECT_EQ(table->head.block_size, 1234u);
    EXPECT_EQ(table->head.stream_count, 6u);
    EXPECT_EQ(table->position_kind, 32u);
    EXPECT_EQ(table->position_offset, 100u);
    EXPECT_EQ(table->normal_kind, 20u);
    EXPECT_EQ(table->normal_offset, 200u);
    // Weights have no stream of their own here; their offset is the normal stream's.
    EXPECT_EQ(table->weight_offset, 200u);
    EXPECT_EQ(table->uv_kind, 0x20000u);
    EXPECT_EQ(table->uv_offset, 300u);
    EXPECT_EQ(table->byte4_kind, 8u);
    EXPECT_EQ(table->byte4_offset, 400u);
    EXPECT_EQ(table->uv1_kind, 64u);
    EXPECT_EQ(table->uv1_offset, 500u);
    EXPECT_EQ(table->bone_index_kind, 2u);
    EXPECT_EQ(table->bone_index_offset, 600u);
    EXPECT_EQ(table->face_offset, 700u);
    // STATIC reads no tail, so there are no extension bytes.
    EXPECT_TRUE(table->extensions.empty());
}

TEST(StreamTable, CountsAndKindOrder) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t position_kind;
        std::uint64_t position_offset;
        std::uint64_t face_offset;
    };
    // Ten listed: nine kinds, then the next nine words (the tenth kind first) as offsets.
    std::vector<std::uint32_t> ten = {99, 99, 99, 99, 99, 99, 99, 99, 1, 32};
    for (std::uint32_t i = 0; i < 8; ++i) ten.push_back(1000 + i);
    const Case cases[] = {
        {"no streams: just the face offset", table_bytes(0, {}, 55), 0, 0, 55},
        {"kinds 1 then 32: the last one wins", table_bytes(2, {1, 32, 10, 20}, 5), 32, 20, 5},
        {"kinds 32 then 1", table_bytes(2, {32, 1, 10, 20}, 5), 1, 20, 5},
        {"unknown kinds are ignored", table_bytes(2, {77, 1, 10, 20}, 5), 1, 20, 5},
        {"ten streams read as nine", table_bytes(10, ten, 4242), 1, 1007, 4242},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor(c.bytes);
        auto table = read_stream_table(cursor, STATIC);
        ASSERT_TRUE(table.has_value());
        // Each table is read to its last byte, which shows that a count of ten reads only nine
        // pairs.
        EXPECT_EQ(cursor.position(), cursor.length());
        EXPECT_EQ(table->position_kind, c.position_kind);
        EXPECT_EQ(table->position_offset, c.position_offset);
        EXPECT_EQ(table->face_offset, c.face_offset);
    }
    // A table without streams still has its face offset: 16 bytes.
    EXPECT_EQ(table_bytes(0, {}, 0).size(), 16u);
}

TEST(StreamTable, BaseAndDeformTails) {
    // Words 0-19 form the extension data.
    std::vector<std::uint32_t> extension_words(20);  // two 40-byte records
    for (std::uint32_t i = 0; i < 20; ++i) extension_words[i] = i;
    // A nonzero first word, then a record count of 2: 2 × 40 = 80 extension bytes.
    std::vector<std::uint32_t> base_tail = {1, 2};
    base_tail.insert(base_tail.end(), extension_words.begin(), extension_words.end());

    struct Case {
        const char* what;
        ModelResourceKind model;
        std::vector<std::uint32_t> tail;
        std::uint64_t tail_size;
        std::uint64_t extension_bytes;
    };
    // With a zero first word, BASE and DEFORM read only that word. A nonzero one makes BASE read a
    // record count and 40 bytes per record, and makes DEFORM step over 28 bytes without keeping
    // them.
    const Case cases[] = {
        {"static: nothing behind the face offset", STATIC, {9, 9}, 0, 0},
        {"base without extensions", BASE, {0}, 4, 0},
        {"base with two extension records", BASE, base_tail, 88, 80},
        {"deform without its extra block", DEFORM, {0}, 4, 0},
        {"deform with its 28 bytes", DEFORM, {1, 0, 0, 0, 0, 0, 0, 0}, 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor(table_bytes(1, {1, 0}, 0, c.tail));
        auto table = read_stream_table(cursor, c.model);
        ASSERT_TRUE(table.has_value());
        // 24 bytes for the head, the single kind and offset pair and the face offset, then the
        // tail; base with two records reads 4 + 4 + 80 = 88.
        EXPECT_EQ(cursor.position(), 24 + c.tail_size);
        ASSERT_EQ(table->extensions.size(), c.extension_bytes);
        if (c.extension_bytes != 0) {
            // Byte 4 is the low byte of extension word 1, whose value is 1; the bytes are kept
            // unconverted.
            EXPECT_EQ(table->extensions[4], 1);  // the second word, as stored
        }
    }
}

TEST(StreamTable, TruncationAnywhereFails) {
    // One 40-byte extension record: a nonzero word, count 1, then ten zero words.
    std::vector<std::uint32_t> base_tail = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto whole = table_bytes(2, {32, 20, 0, 8}, 16, base_tail);
    // Every prefix, from empty to one byte short, must fail with EOF instead of giving a partial
    // table.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        ByteCursor cursor(std::vector<std::uint8_t>(whole.begin(), whole.begin() + size));
        EXPECT_EQ(read_stream_table(cursor, BASE).error(), eof());
    }
    // A huge extension count is checked against the data before anything is allocated.
    ByteCursor huge(table_bytes(0, {}, 0, {1, 0xFFFFFFFF}));
    EXPECT_EQ(read_stream_table(huge, BASE).error(), eof());
    // A huge table count ends at the end of the data.
    ByteWriter many;
    // Count 0xFFFFFFFF followed by a single empty table: the reader parses that one and then hits
    // the end.
    many.put_u32(0xFFFFFFFF).put_bytes(table_bytes(0, {}, 0));
    ByteCursor tables(std::move(many).take());
    EXPECT_EQ(read_stream_tables(tables, STATIC).error(), eof());
}

TEST(LodHeader, KeyFromVersion79AndGeometryKeyFallback) {
    ByteWriter out;
    // A leading u32, block size 4096, a u64, then the u64 taken as the key from version 79 on.
    out.put_u32(0xAAAAAAAA).put_u32(4096).put_u64(0xBBBBBBBBBBBBBBBB).put_u64(0x1122334455667788);
    const auto bytes = std::move(out).take();
    struct Case {
        std::uint32_t version;
        std::uint64_t size;
        std::uint64_t key;
    };
    // Version 78 reads 16 bytes and gives key 0 here; 79 and 82 read 24 and take the last u64.
    for (const auto& c : {Case{78, 16, 0}, Case{79, 24, 0x1122334455667788}, Case{82, 24, 0x1122334455667788}}) {
        SCOPED_TRACE(c.version);
        ResourceLocation location;
        location.version = c.version;
        ByteCursor cursor(bytes);
        auto header = read_lod_header(cursor, location);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(cursor.position(), c.size);
        EXPECT_EQ(header->block_size, 4096u);
        EXPECT_EQ(header->geometry_key, c.key);

        ResourceLocation short_location = location;
        // One byte short of what that version reads must fail, so every field of the header is
        // required.
        ByteCursor cut(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + c.size - 1));
        EXPECT_EQ(read_lod_header(cut, short_location).error(), eof());
    }
    // With a zero first argument, the second is shifted left by four bits.
    EXPECT_EQ(geometry_key(0, 0x0123456789ABCDEF), 0x123456789ABCDEF0u);  // the top nibble is lost
    // The nonzero first argument, 77, is returned instead.
    EXPECT_EQ(geometry_key(77, 0x0123456789ABCDEF), 77u);
}

// Decodes every mesh of a geometry built from the fixture tables, in order.
ReadResult<std::vector<quarn::Mesh>> decode_all(const std::vector<FixtureTable>& fixture_tables,
                                                const std::vector<FixtureMesh>& meshes,
                                                std::vector<std::uint8_t>* block_override = nullptr) {
    auto geometry = geometry_streams(fixture_tables, meshes);
    // A cut copy replaces the block for truncation tests, while the tables stay whole.
    if (block_override) geometry.block = *block_override;
    std::vector<StreamTable> tables;
    for (const auto& bytes : geometry.tables) {
        ByteCursor cursor(bytes);
        // Tables are read as STATIC, so no tail follows their face offsets.
        auto table = read_stream_table(cursor, STATIC);
        if (!table) return std::unexpected(table.error());
        tables.push_back(*table);
    }
    std::vector<quarn::Mesh> decoded;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const auto& m = meshes[i];
        // Counts default to the fixture's own vertices and three indices per face; an explicit
        // count lets a test point past the data.
        const MeshRecord record{
            .vertex_count = m.vertex_count.value_or(static_cast<std::uint32_t>(m.vertices.size())),
            .index_count = m.index_count.value_or(static_cast<std::uint32_t>(m.faces.size() * 3)),
            .second_index_count = m.second_index_count,
            .layout_flags = m.layout_flags,
            .layout_id = m.layout_id,
            .position_bias = m.position_bias,
            .position_scale = m.position_scale,
            .uv_bias = m.uv_bias,
            .uv_scale = m.uv_scale,
        };
        // i is the mesh index; the decoded material equals it in every test below.
        auto mesh = decode_mesh_streams(geometry.block, tables, record, i);
        if (!mesh) return std::unexpected(mesh.error());
        decoded.push_back(std::move(*mesh));
    }
    return decoded;
}

// Each vertex is a position, normal bytes, a UV and four colour bytes; A holds the extremes 0,
// 65535 and 32768.
const FixtureVertex VERTEX_A{{0, 65535, 32768}, {255, 128, 128}, {0, 65535}, {1, 2, 3, 4}};
const FixtureVertex VERTEX_B{{65535, 0, 1}, {128, 128, 0}, {32768, 1}, {250, 251, 252, 253}};
const FixtureVertex VERTEX_C{{7, 8, 9}, {128, 255, 128}, {10, 20}, {9, 8, 7, 6}};

TEST(DecodeMeshStreams, PackedAndFloatStreams) {
    FixtureMesh packed{.position_bias = {1.0f, -2.0f, 0.5f},
                       .position_scale = 4.0f,
                       .uv_bias = {-1.0f, 0.25f},
                       .uv_scale = 2.0f,
                       .vertices = {VERTEX_A, VERTEX_B, VERTEX_C},
                       .faces = {{0, 1, 2}, {2, 1, 0}}};
    FixtureMesh floats = packed;
    floats.layout_id = 1;
    // The packed mesh uses the first table with its defaults. The second table shares layout id 1
    // with the float mesh and lists position kind 1 and UV kind 0x8000.
    const std::vector<FixtureTable> tables = {{}, {.layout_id = 1, .position_kind = 1, .uv_kind = 0x8000}};

    auto meshes = decode_all(tables, {packed, floats});
    ASSERT_TRUE(meshes.has_value());
    ASSERT_EQ(meshes->size(), 2u);

    const auto& p = (*meshes)[0].vertices;
    ASSERT_EQ(p.len(), 3u);
    EXPECT_EQ(p.uv_layers(), 1u);
    EXPECT_EQ(p.colour_layers(), 1u);
    // A static table has no weight stream, so no weight slots.
    EXPECT_EQ(p.max_weights(), 0u);
    // Scale 4 and bias {1, -2, 0.5}: A's 0 and 65535 give x = 1 and y = -2 + 4 = 2.
    EXPECT_EQ(p.position(0), (quarn::Vector3{1.0f, 2.0f, unpack_coordinate(32768, 4.0f, 0.5f)}));
    EXPECT_EQ(p.position(1), (quarn::Vector3{5.0f, -2.0f, unpack_coordinate(1, 4.0f, 0.5f)}));
    // A normal byte of 255 on the first axis gives x = 1; B's third byte, 0, gives z = -1.
    EXPECT_EQ(p.normal(0), (quarn::Vector3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(p.normal(1), (quarn::Vector3{0.0f, 0.0f, -1.0f}));
    // UV 0 and 65535 with scale 2 and bias {-1, 0.25} give -1 and 0.25 + 2 = 2.25.
    EXPECT_EQ(p.uv(0, 0), (quarn::Vector2{-1.0f, 2.25f}));
    EXPECT_EQ(p.uv(1, 0), (quarn::Vector2{unpack_coordinate(32768, 2.0f, -1.0f), unpack_coordinate(1, 2.0f, 0.25f)}));
    // Colour bytes pass through unchanged.
    EXPECT_EQ(p.colour(1, 0), (quarn::VertexColour{250, 251, 252, 253}));
    EXPECT_EQ((*meshes)[0].faces, (quarn::FaceBuffer{{0, 1, 2}, {2, 1, 0}}));
    EXPECT_EQ((*meshes)[0].material, 0u);
    EXPECT_FALSE((*meshes)[0].name.has_value());
    EXPECT_TRUE((*meshes)[0].blend_shapes.empty());

    // Float streams are taken as stored: no bias, no scale.
    const auto& f = (*meshes)[1].vertices;
    // B's raw 65535, 0 and 1 come back as floats.
    EXPECT_EQ(f.position(1), (quarn::Vector3{65535.0f, 0.0f, 1.0f}));
    EXPECT_EQ(f.uv(2, 0), (quarn::Vector2{10.0f, 20.0f}));
    EXPECT_EQ(f.normal(2), (quarn::Vector3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(f.colour(2, 0), (quarn::VertexColour{9, 8, 7, 6}));
    EXPECT_EQ((*meshes)[1].material, 1u);
}

TEST(DecodeMeshStreams, MeshesOfOneTableContinueEachOther) {
    // The second mesh's streams start where the first one's ended; its second index set is
    // stepped over before the third mesh's faces.
    FixtureMesh first{.vertices = {VERTEX_A, VERTEX_B}, .faces = {{0, 1, 1}}, .second_index_count = 7};
    // layout_flags 2 matches only the second table, so this mesh reads there and doesn't move the
    // first table's streams.
    FixtureMesh other{.layout_flags = 2, .vertices = {VERTEX_C}, .faces = {{0, 0, 0}}};
    FixtureMesh second{.vertices = {VERTEX_C, VERTEX_A, VERTEX_B}, .faces = {{2, 1, 0}, {0, 2, 1}}};
    auto meshes = decode_all({{}, {.layout_flags = 2}}, {first, other, second});
    ASSERT_TRUE(meshes.has_value());
    const auto& m = (*meshes)[2];
    ASSERT_EQ(m.vertices.len(), 3u);
    EXPECT_EQ(m.vertices.colour(0, 0), VERTEX_C.colour);
    EXPECT_EQ(m.vertices.colour(2, 0), VERTEX_B.colour);
    // Vertex 1 here is A: 0 and 65535 with scale 1 and bias 0 give 0 and 1.
    EXPECT_EQ(m.vertices.position(1), (quarn::Vector3{0.0f, 1.0f, unpack_coordinate(32768, 1.0f, 0.0f)}));
    EXPECT_EQ(m.faces, (quarn::FaceBuffer{{2, 1, 0}, {0, 2, 1}}));
    // The material follows the mesh index, 2, not the table.
    EXPECT_EQ(m.material, 2u);
    // The other-layout mesh starts at its own table's first vertex.
    EXPECT_EQ((*meshes)[1].vertices.colour(0, 0), VERTEX_C.colour);
}

TEST(DecodeMeshStreams, IndexAndVertexCounts) {
    struct Case {
        const char* what;
        FixtureMesh mesh;
        std::uint64_t vertices;
        std::uint64_t faces;
    };
    const FixtureFace face{0, 0, 0};
    const Case cases[] = {
        {"index count 2 reads no face", {.vertices = {VERTEX_A}, .faces = {face}, .index_count = 2}, 1, 0},
        {"index count 7 reads two faces",
         {.vertices = {VERTEX_A}, .faces = {face, face, face}, .index_count = 7},
         1,
         2},
        {"empty mesh", {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto meshes = decode_all({{}}, {c.mesh});
        ASSERT_TRUE(meshes.has_value());
        EXPECT_EQ((*meshes)[0].vertices.len(), c.vertices);
        // Faces are the index count divided by 3, rounded down: 2 gives 0, 7 gives 2.
        EXPECT_EQ((*meshes)[0].faces.size(), c.faces);
    }
}

TEST(DecodeMeshStreams, Failures) {
    // Two vertices and one face naming vertices 0 and 1, which decodes without error.
    const FixtureMesh good{.vertices = {VERTEX_A, VERTEX_B}, .faces = {{0, 1, 0}}};
    struct Case {
        const char* what;
        std::vector<FixtureTable> tables;
        FixtureMesh mesh;
        ReadError error;
    };
    FixtureMesh other_layout = good;
    other_layout.layout_id = 3;
    FixtureMesh face_past_vertices = good;
    // Index 2 with only two vertices.
    face_past_vertices.faces = {{0, 1, 2}};
    // Faces are read also without vertices, and then name none.
    FixtureMesh faces_without_vertices = good;
    faces_without_vertices.vertex_count = 0;
    FixtureMesh huge_vertex_count = good;
    // Counts of 0xFFFFFFFF must fail at the end of the block.
    huge_vertex_count.vertex_count = 0xFFFFFFFF;
    FixtureMesh huge_index_count = good;
    huge_index_count.index_count = 0xFFFFFFFF;
    const Case cases[] = {
        {"no table with the layout", {{.layout_flags = 0, .layout_id = 2}}, other_layout, ReadError::Unsupported{}},
        {"a face names a vertex past the mesh", {{}}, face_past_vertices, eof()},
        {"faces of a mesh without vertices", {{}}, faces_without_vertices, eof()},
        {"a vertex count past the block", {{}}, huge_vertex_count, eof()},
        {"an index count past the block", {{}}, huge_index_count, eof()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_all(c.tables, {c.mesh}).error(), c.error);
    }

    // Every cut of the block fails somewhere in the streams.
    const auto block = geometry_streams({{}}, {good}).block;
    for (std::size_t size = 0; size < block.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> cut(block.begin(), block.begin() + size);
        // Every prefix, the empty one included, fails with EOF; no partial mesh comes back.
        EXPECT_EQ(decode_all({{}}, {good}, &cut).error(), eof());
    }
}

TEST(NameBlocks, StepOverTheirRecords) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool list;
        std::optional<ReadError> error;
        std::uint64_t beyond_end = 0;  // a stepped-over gap may end past the data
    };
    // Count n; when n is nonzero, a u32 m and 2·m value bytes; then each name as a sized string
    // followed by six bytes. The names are written as given, whatever n says.
    const auto block = [](std::uint32_t n, std::uint32_t m, std::vector<std::string> names) {
        ByteWriter out;
        out.put_u32(n);
        if (n != 0) out.put_u32(m).put_zeros(2 * m);
        for (const auto& name : names) out.put_sized_string(name).put_zeros(6);
        return std::move(out).take();
    };
    // The name count, then each name followed by a gap of `gap` bytes, 8 by default.
    const auto list = [](std::vector<std::string> names, std::size_t gap = 8) {
        ByteWriter out;
        out.put_u32(static_cast<std::uint32_t>(names.size()));
        for (const auto& name : names) out.put_sized_string(name).put_zeros(gap);
        return std::move(out).take();
    };
    // The last gap is only stepped over; a cut inside a name fails.
    auto cut_block = block(2, 3, {"a", "bc"});
    // Dropping seven bytes removes the six-byte gap after "bc" and its last letter.
    cut_block.resize(cut_block.size() - 7);
    auto cut_list = list({"x", "yz"});
    // Dropping nine bytes removes the eight-byte gap after "yz" and its last letter.
    cut_list.resize(cut_list.size() - 9);
    // A count of 0xFFFFFFFF with one name present runs out of data and fails with EOF. With count
    // 0 no m is written, so the empty block is just its count.
    const Case cases[] = {
        {"empty block: just its count", block(0, 5, {}), false, {}},
        {"block with values and names", block(2, 3, {"a", "bc"}), false, {}},
        {"block cut short", cut_block, false, eof()},
        {"block with a name that is no UTF-8", block(1, 0, {"\xC3"}), false, ReadError(IoError::invalid_data())},
        {"huge block count", block(0xFFFFFFFF, 0, {"a"}), false, eof()},
        {"empty list", list({}), true, {}},
        {"list of names", list({"x", "yz", ""}), true, {}},
        {"list with its last gap cut", list({"x"}, 7), true, {}, 1},
        {"list cut inside a name", cut_list, true, eof()},
        {"list with a name that is no UTF-8", list({"\xFF"}), true, ReadError(IoError::invalid_data())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteCursor cursor(c.bytes);
        // Each case picks its reader; on success the cursor must stand after the last record.
        auto stepped = c.list ? skip_name_list(cursor) : skip_name_block(cursor);
        if (c.error) {
            EXPECT_EQ(stepped.error(), *c.error);
        } else {
            EXPECT_TRUE(stepped.has_value());
            // For the list whose last gap is 7 bytes instead of 8, the reader steps 8 and ends one
            // past the data, and this is not an error.
            EXPECT_EQ(cursor.position(), c.bytes.size() + c.beyond_end);
        }
    }
}

}  // namespace
}  // namespace ombrel
