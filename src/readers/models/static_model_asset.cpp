#include "src/readers/models/static_model_asset.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "quarn-model/reserve.hpp"
#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"

namespace ombrel {

namespace {

using namespace static_model_layout;
using quarn::ByteCursor;
using quarn::IoError;

// The mesh entries as read: material names and records, in file order.
struct MeshEntries {
    std::vector<std::string> names;
    std::vector<MeshRecord> records;
};

// The model mesh record's fields from +16 on; the two counts before them depend on the version.
MeshRecord parse_mesh_record(std::span<const std::uint8_t> bytes, bool shifted_counts) {
    MeshRecord record;
    if (shifted_counts) {
        record.vertex_count = quarn::header_field<std::uint32_t>(bytes, 8);
        record.index_count = quarn::header_field<std::uint32_t>(bytes, 12);
    } else {
        record.vertex_count = quarn::header_field<std::uint32_t>(bytes, 4);
        record.index_count = quarn::header_field<std::uint32_t>(bytes, 8);
        record.second_index_count = quarn::header_field<std::uint32_t>(bytes, 12);
    }
    record.layout_flags = quarn::header_field<std::uint16_t>(bytes, 16);
    record.layout_id = quarn::header_field<std::uint16_t>(bytes, 18);
    record.position_bias = {quarn::header_field<float>(bytes, 44), quarn::header_field<float>(bytes, 48),
                            quarn::header_field<float>(bytes, 52)};
    record.position_scale = quarn::header_field<float>(bytes, 56);
    record.uv_bias = {quarn::header_field<float>(bytes, 60), quarn::header_field<float>(bytes, 64)};
    record.uv_scale = quarn::header_field<float>(bytes, 68);
    return record;
}

// Room for `count` entries of at least `entry_size` bytes, as far as the data can back them.
void reserve_entries(MeshEntries& entries, std::uint32_t count, const ByteCursor& cursor, std::uint64_t entry_size) {
    const std::uint64_t backed = std::min<std::uint64_t>(count, cursor.remaining() / entry_size);
    quarn::reserve_hint(entries.names, backed);
    quarn::reserve_hint(entries.records, backed);
}

ReadResult<MeshEntries> read_model_entries(ByteCursor& cursor, std::uint32_t mesh_count, std::uint32_t lod_count,
                                           std::uint32_t version) {
    MeshEntries entries;
    reserve_entries(entries, mesh_count, cursor, 4 + ENTRY_GAP + 4 + MESH_RECORD_SIZE);
    const bool shifted_counts = version == VERSION_WITH_SHIFTED_COUNTS;
    for (std::uint32_t i = 0; i < mesh_count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        if (auto moved = quarn::skip(cursor, ENTRY_GAP); !moved) return std::unexpected(moved.error());
        auto marker = cursor.read_u32();
        if (!marker) return std::unexpected(marker.error());
        if (*marker != 0) return std::unexpected(ReadError::Unsupported{});
        auto record = cursor.read_view(MESH_RECORD_SIZE);
        if (!record) return std::unexpected(record.error());
        entries.names.push_back(std::move(*name));
        entries.records.push_back(parse_mesh_record(*record, shifted_counts));

        // Lower levels of detail, counted in 32 bits as the game does; each step reads a marker,
        // so a wrapped count ends at the end of the data.
        for (std::uint32_t lod = 1; lod != lod_count; ++lod) {
            auto lod_marker = cursor.read_u32();
            if (!lod_marker) return std::unexpected(lod_marker.error());
            if (*lod_marker == 0) {
                if (auto moved = quarn::skip(cursor, MESH_RECORD_SIZE); !moved) return std::unexpected(moved.error());
            }
        }
    }
    return entries;
}

// The collision, bounds and per-LOD blocks between the mesh entries and the geometry.
ReadResult<void> skip_trailing_blocks(ByteCursor& cursor, std::uint32_t version, std::uint32_t lod_count,
                                      std::uint32_t mesh_count) {
    if (version <= LAST_VERSION_WITH_TRAILING_GAP) {
        if (auto moved = quarn::skip(cursor, TRAILING_GAP); !moved) return moved;
    }
    const std::int64_t record_sizes[] = {
        version <= LAST_VERSION_WITH_LONG_RECORDS ? LONG_RECORD_SIZE : SHORT_RECORD_SIZE,
        BOUNDS_RECORD_SIZE,
        1,
    };
    for (auto size : record_sizes) {
        auto count = cursor.read_u32();
        if (!count) return std::unexpected(count.error());
        if (auto moved = quarn::skip(cursor, size * std::int64_t{*count}); !moved) return moved;
    }
    if (auto moved = quarn::skip(cursor, GAP_BEFORE_LOD_BYTES); !moved) return moved;
    return quarn::skip(cursor, std::int64_t{static_cast<std::uint32_t>(lod_count * mesh_count)});
}

// Inline meshes: per record its vertices, then its faces.
ReadResult<std::vector<quarn::Mesh>> read_inline_meshes(ByteCursor& cursor, const std::vector<MeshRecord>& records) {
    std::vector<quarn::Mesh> meshes;
    meshes.reserve(records.size());
    for (std::uint64_t i = 0; i < records.size(); ++i) {
        const MeshRecord& record = records[i];
        const bool wide = (record.layout_flags & WIDE_VERTEX_FLAG) != 0;
        const std::uint64_t size = wide ? WIDE_VERTEX_SIZE : VERTEX_SIZE;
        const std::uint64_t normal_at = wide ? 20 : 12;
        const std::uint64_t uv_at = wide ? 12 : 24;
        const std::uint64_t colour_at = wide ? 28 : 20;

        auto stored = cursor.read_view(std::uint64_t{record.vertex_count} * size);
        if (!stored) return std::unexpected(stored.error());
        quarn::Mesh mesh;
        mesh.material = i;
        mesh.vertices = quarn::VertexBuffer(1, 1, 0);
        mesh.vertices.data().resize(std::uint64_t{record.vertex_count} * mesh.vertices.stride());
        for (std::uint64_t v = 0; v < record.vertex_count; ++v) {
            const auto vertex = stored->subspan(v * size, size);
            mesh.vertices.set_position(v, {quarn::header_field<float>(vertex, 0), quarn::header_field<float>(vertex, 4),
                                           quarn::header_field<float>(vertex, 8)});
            // The normal's fourth byte is unused, and unpack_normal ignores it.
            mesh.vertices.set_normal(v, unpack_normal(quarn::header_field<std::uint32_t>(vertex, normal_at)));
            mesh.vertices.set_uv(
                v, 0, {quarn::header_field<float>(vertex, uv_at), quarn::header_field<float>(vertex, uv_at + 4)});
            mesh.vertices.set_colour(v, 0, quarn::header_field<quarn::VertexColour>(vertex, colour_at));
        }

        const std::uint64_t face_count = record.index_count / 3;
        auto faces = cursor.read_view(face_count * geometry_layout::FACE_SIZE);
        if (!faces) return std::unexpected(faces.error());
        mesh.faces.resize(face_count);
        for (std::uint64_t f = 0; f < face_count; ++f) {
            const auto at = f * geometry_layout::FACE_SIZE;
            mesh.faces[f] = {quarn::header_field<std::uint16_t>(*faces, at),
                             quarn::header_field<std::uint16_t>(*faces, at + 2),
                             quarn::header_field<std::uint16_t>(*faces, at + 4)};
        }
        if (!mesh.indices_in_range()) return std::unexpected(IoError::unexpected_eof());
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

// The first LOD block's tables and the geometry block they describe.
struct StreamedGeometry {
    std::vector<StreamTable> tables;
    ByteCursor block;
};

ReadResult<StreamedGeometry> read_streamed_geometry(ByteCursor& cursor, const ModelRecord& model,
                                                    const StreamDbIndex& streams, std::uint32_t discarded_lods) {
    auto tables = read_stream_tables(cursor, model.resource_kind);
    if (!tables) return std::unexpected(tables.error());
    auto header = read_lod_header(cursor, model.location);
    if (!header) return std::unexpected(header.error());
    // Counted in 32 bits: fewer than four levels wrap around and run to the end of the data.
    for (std::uint32_t lod = 0; lod != discarded_lods; ++lod) {
        if (auto discarded = read_stream_tables(cursor, model.resource_kind); !discarded)
            return std::unexpected(discarded.error());
        if (auto discarded = read_lod_header(cursor, model.location); !discarded) {
            return std::unexpected(discarded.error());
        }
    }
    auto block = streams.read(geometry_key(header->geometry_key, model.location.stream_hash), header->block_size);
    if (!block) return std::unexpected(block.error());
    return StreamedGeometry{std::move(*tables), std::move(*block)};
}

// One mesh per record with any geometry; an empty record keeps its material slot.
ReadResult<std::vector<quarn::Mesh>> decode_streamed_meshes(StreamedGeometry& geometry,
                                                            const std::vector<MeshRecord>& records) {
    std::vector<quarn::Mesh> meshes;
    meshes.reserve(records.size());
    for (std::uint64_t i = 0; i < records.size(); ++i) {
        const MeshRecord& record = records[i];
        if (record.vertex_count == 0 && record.index_count == 0 && record.second_index_count == 0) continue;
        auto mesh = decode_mesh_streams(geometry.block.data(), geometry.tables, record, i);
        if (!mesh) return std::unexpected(mesh.error());
        meshes.push_back(std::move(*mesh));
    }
    return meshes;
}

// The model of decoded meshes, with one material per mesh entry. Materials are read last, once
// the geometry is known to be sound.
quarn::Model finish_model(const ReadContext& context, std::vector<quarn::Mesh> meshes,
                          const std::vector<std::string>& names) {
    quarn::Model result;
    result.meshes = std::move(meshes);
    result.materials = read_materials_by_name(context, names);
    result.up_axis = quarn::UpAxis::Z;
    return result;
}

}  // namespace

ReadResult<quarn::Model> read_model(const ReadContext& context, const ModelRecord& model) {
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    ByteCursor& cursor = *data;

    auto head = cursor.read_view(HEAD_SIZE);
    if (!head) return std::unexpected(head.error());
    const auto lod_count = quarn::header_field<std::uint32_t>(*head, LOD_COUNT_AT);
    const auto mesh_count = quarn::header_field<std::uint32_t>(*head, MESH_COUNT_AT);
    const bool streamed = quarn::header_field<std::uint32_t>(*head, STREAMED_AT) != 0;
    const std::uint32_t version = model.location.version;

    auto entries = read_model_entries(cursor, mesh_count, lod_count, version);
    if (!entries) return std::unexpected(entries.error());
    if (auto skipped = skip_trailing_blocks(cursor, version, lod_count, mesh_count); !skipped) {
        return std::unexpected(skipped.error());
    }

    ReadResult<std::vector<quarn::Mesh>> meshes;
    if (!streamed) {
        meshes = read_inline_meshes(cursor, entries->records);
    } else {
        auto geometry = read_streamed_geometry(cursor, model, context.stream_index(), lod_count - FIRST_DISCARDED_LOD);
        if (!geometry) return std::unexpected(geometry.error());
        meshes = decode_streamed_meshes(*geometry, entries->records);
    }
    if (!meshes) return std::unexpected(meshes.error());
    return finish_model(context, std::move(*meshes), entries->names);
}

ReadResult<quarn::Model> read_breakable_model(const ReadContext& context, const ModelRecord& model) {
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    ByteCursor& cursor = *data;

    auto leading = cursor.read_u32();
    if (!leading) return std::unexpected(leading.error());
    if (auto moved = quarn::skip(cursor, BREAKABLE_LEADING_RECORD_SIZE * std::int64_t{*leading} + BREAKABLE_WORD_SIZE);
        !moved) {
        return std::unexpected(moved.error());
    }
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    if (auto moved = quarn::skip(cursor, BREAKABLE_WORD_SIZE); !moved) return std::unexpected(moved.error());

    MeshEntries entries;
    reserve_entries(entries, *mesh_count, cursor, 4 + BREAKABLE_ENTRY_GAP + BREAKABLE_RECORD_SIZE);
    for (std::uint32_t i = 0; i < *mesh_count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        if (auto moved = quarn::skip(cursor, BREAKABLE_ENTRY_GAP); !moved) return std::unexpected(moved.error());
        auto record = cursor.read_view(BREAKABLE_RECORD_SIZE);
        if (!record) return std::unexpected(record.error());
        entries.names.push_back(std::move(*name));
        entries.records.push_back(parse_mesh_record(*record, false));
    }

    auto geometry = read_streamed_geometry(cursor, model, context.stream_index(), 0);
    if (!geometry) return std::unexpected(geometry.error());
    auto meshes = decode_streamed_meshes(*geometry, entries.records);
    if (!meshes) return std::unexpected(meshes.error());
    return finish_model(context, std::move(*meshes), entries.names);
}

}  // namespace ombrel
