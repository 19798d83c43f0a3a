// Decoding model geometry: a 1,000,000-vertex mesh must decode in tens of milliseconds, straight
// from the geometry block into the packed vertex buffer, with no allocation per vertex.
//   static_mesh: decode_mesh_streams over packed positions, normals, one packed UV layer, colours
//   and 333,333 faces.
//   skinned_vertices: packed positions, normals, two packed UV layers and four weights (bone
//   bytes of the four-byte stream, weights from the normal word), with the packed decoders.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "quarn-utils/byte_cursor.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/tests/fixtures/model_resources.hpp"

namespace {

using namespace ombrel;

// The face loop below steps by three while f + 2 stays below this count. That gives 333,333 faces,
// the last starting at 999,996.
constexpr std::uint32_t VERTEX_COUNT = 1'000'000;

// Each vertex's values come from its index, so neighbouring vertices differ. The casts keep the
// low 16 or 8 bits: i = 70,000 gives a first value of 4,464.
fixtures::FixtureMesh large_mesh() {
    fixtures::FixtureMesh mesh;
    mesh.position_scale = 3.0f;
    mesh.uv_scale = 2.0f;
    mesh.vertices.resize(VERTEX_COUNT);
    for (std::uint32_t i = 0; i < VERTEX_COUNT; ++i) {
        const auto low = static_cast<std::uint16_t>(i);
        mesh.vertices[i] = {{low, static_cast<std::uint16_t>(i * 7), static_cast<std::uint16_t>(i >> 4)},
                            {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 200},
                            {low, static_cast<std::uint16_t>(~i)},
                            {1, 2, 3, 4}};
    }
    // Face indices are kept to 16 bits, so from f = 65,536 on they repeat the low range. For
    // example, f = 65,538 gives 2, 3, 4.
    for (std::uint32_t f = 0; f + 2 < VERTEX_COUNT; f += 3) {
        mesh.faces.push_back(
            {static_cast<std::uint16_t>(f), static_cast<std::uint16_t>(f + 1), static_cast<std::uint16_t>(f + 2)});
    }
    return mesh;
}

void static_mesh(benchmark::State& state) {
    const auto fixture = large_mesh();
    const auto geometry = fixtures::geometry_streams({{}}, {fixture});
    // The stream table is parsed once, outside the timed loop. Only its copy per iteration and the
    // decode are measured.
    quarn::ByteCursor table_bytes(geometry.tables[0]);
    const auto table = read_stream_table(table_bytes, ModelResourceKind::Model);
    // The index count is three per face, 999,999 here. The scales match the fixture's, so the
    // decode unpacks with the values the streams were built from.
    const MeshRecord record{.vertex_count = VERTEX_COUNT,
                            .index_count = static_cast<std::uint32_t>(fixture.faces.size() * 3),
                            .position_scale = fixture.position_scale,
                            .uv_scale = fixture.uv_scale};
    for (auto _ : state) {
        // Copying inside the loop gives every decode untouched cursors, and the copy's cost is
        // timed with it.
        std::vector<StreamTable> tables = {*table};  // the decode moves the table's cursors
        auto mesh = decode_mesh_streams(geometry.block, tables, record, 0);
        if (!mesh) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(mesh->vertices.data().data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * VERTEX_COUNT);
}

// Copies the bytes instead of casting the pointer, so reads at any alignment are allowed. The
// value is in host byte order.
template <class T>
T load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

void skinned_vertices(benchmark::State& state) {
    // Stream by stream, as the skinned readers lay them out.
    std::vector<std::uint8_t> positions(std::size_t{VERTEX_COUNT} * 8), normals(std::size_t{VERTEX_COUNT} * 8),
        uv0(std::size_t{VERTEX_COUNT} * 4), uv1(std::size_t{VERTEX_COUNT} * 4), bones(std::size_t{VERTEX_COUNT} * 4);
    // These are byte patterns only, built by index multiplication that wraps at 256.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<std::uint8_t>(i * 31);
    for (std::size_t i = 0; i < normals.size(); ++i) normals[i] = static_cast<std::uint8_t>(i * 17 + 3);
    for (std::size_t i = 0; i < uv0.size(); ++i) uv0[i] = uv1[i] = bones[i] = static_cast<std::uint8_t>(i * 13);

    const float scale = 2.0f, bias = -1.0f;
    for (auto _ : state) {
        // The buffer is built and sized inside the loop, so each iteration's single allocation is
        // timed.
        quarn::VertexBuffer vertices(0, 2, 4);
        vertices.data().resize(std::size_t{VERTEX_COUNT} * vertices.stride());
        // Decodes stream by stream in three passes, each walking its source arrays in order.
        for (std::uint64_t v = 0; v < VERTEX_COUNT; ++v) {
            const std::uint8_t* p = positions.data() + v * 8;
            vertices.set_position(v, {unpack_coordinate(load<std::uint16_t>(p), scale, bias),
                                      unpack_coordinate(load<std::uint16_t>(p + 2), scale, bias),
                                      unpack_coordinate(load<std::uint16_t>(p + 4), scale, bias)});
        }
        for (std::uint64_t v = 0; v < VERTEX_COUNT; ++v) {
            const auto word = load<std::uint64_t>(normals.data() + v * 8);
            // The normal comes from the low 32 bits of the word. The full word goes to
            // unpack_weights.
            vertices.set_normal(v, unpack_normal(static_cast<std::uint32_t>(word)));
            const auto weights = unpack_weights(word);
            const std::uint8_t* b = bones.data() + v * 4;
            // Each slot pairs the bone byte at the same position with the matching unpacked
            // weight.
            for (std::uint64_t slot = 0; slot < 4; ++slot) vertices.set_weight(v, slot, {b[slot], weights[slot]});
        }
        for (std::uint64_t v = 0; v < VERTEX_COUNT; ++v) {
            const std::uint8_t* a = uv0.data() + v * 4;
            const std::uint8_t* c = uv1.data() + v * 4;
            vertices.set_uv(v, 0,
                            {unpack_coordinate(load<std::uint16_t>(a), scale, bias),
                             unpack_coordinate(load<std::uint16_t>(a + 2), scale, bias)});
            vertices.set_uv(v, 1,
                            {unpack_coordinate(load<std::uint16_t>(c), scale, bias),
                             unpack_coordinate(load<std::uint16_t>(c + 2), scale, bias)});
        }
        // Keeps the filled buffer observable so the decode loops are not removed.
        benchmark::DoNotOptimize(vertices.data().data());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * VERTEX_COUNT);
}

}  // namespace

BENCHMARK(static_mesh)->Unit(benchmark::kMillisecond);
BENCHMARK(skinned_vertices)->Unit(benchmark::kMillisecond);
