#include "src/readers/models/static_model_asset.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "quarn-model/reserve.hpp"
#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;
using quarn::IoError;
using quarn::read_record;

// Behind the mesh entries; the 12-byte gap only up to version 80, the A records shrink at 82.
constexpr std::uint32_t LAST_VERSION_WITH_TRAILING_GAP = 80;
constexpr std::int64_t TRAILING_GAP = 12;
constexpr std::uint32_t LAST_VERSION_WITH_LONG_RECORDS = 81;
constexpr std::int64_t LONG_RECORD_SIZE = 56;
constexpr std::int64_t SHORT_RECORD_SIZE = 36;
constexpr std::int64_t BOUNDS_RECORD_SIZE = 32;
constexpr std::int64_t GAP_BEFORE_LOD_BYTES = 4;
// The LOD blocks behind the first one start at this level.
constexpr std::uint32_t FIRST_DISCARDED_LOD = 4;
// Inline vertices: 32 bytes, or 40 with the UV moved forward when this layout flag is set.
constexpr std::uint16_t WIDE_VERTEX_FLAG = 2;
constexpr std::uint64_t VERTEX_SIZE = 32;
constexpr std::uint64_t WIDE_VERTEX_SIZE = 40;
// Mesh records of version 76 keep their two counts 4 bytes later and have no second index set.
constexpr std::uint32_t VERSION_WITH_SHIFTED_COUNTS = 76;
// "mdbreakable": leading 24-byte records, the mesh count between two unread words.
constexpr std::int64_t BREAKABLE_LEADING_RECORD_SIZE = 24;
constexpr std::int64_t BREAKABLE_WORD_SIZE = 4;

#pragma pack(push, 1)
struct ModelHead {
    std::uint8_t reserved[12];
    std::uint32_t lod_count;
    std::uint32_t mesh_count;
    std::uint8_t reserved_middle[20];
    std::uint32_t streamed;
};
// What both kinds' mesh records start with.
struct StaticMeshRecord {
    std::uint8_t reserved[4];
    std::uint32_t counts[3];  // vertices, indices, second indices; version 76: -, vertices, indices
    std::uint16_t layout_flags;
    std::uint16_t layout_id;
    std::uint8_t reserved_middle[24];
    StoredBiasAndScale bias_and_scale;
};
// A "model" mesh entry behind its material name.
struct ModelMeshEntry {
    std::uint8_t reserved[8];
    std::uint32_t marker;  // 0, else the entry is not read
};
struct ModelMeshRecord {
    StaticMeshRecord mesh;
    std::uint8_t reserved[16];
};
// An "mdbreakable" mesh entry behind its material name.
struct BreakableMeshEntry {
    std::uint8_t reserved[4];
    StaticMeshRecord mesh;
    std::uint8_t reserved_end[12];
};
#pragma pack(pop)
static_assert(sizeof(ModelHead) == 44 && sizeof(StaticMeshRecord) == 72 && sizeof(ModelMeshEntry) == 12);
static_assert(sizeof(ModelMeshRecord) == 88 && sizeof(BreakableMeshEntry) == 88);

// The mesh entries as read: material names and records, in file order.
struct MeshEntries {
    std::vector<std::string> names;
    std::vector<MeshRecord> records;
};

MeshRecord mesh_record(const StaticMeshRecord& stored, bool shifted_counts) {
    MeshRecord record;
    if (shifted_counts) {
        record.vertex_count = stored.counts[1];
        record.index_count = stored.counts[2];
    } else {
        record.vertex_count = stored.counts[0];
        record.index_count = stored.counts[1];
        record.second_index_count = stored.counts[2];
    }
    record.layout_flags = stored.layout_flags;
    record.layout_id = stored.layout_id;
    set_bias_and_scale(record, stored.bias_and_scale);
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
    reserve_entries(entries, mesh_count, cursor, 4 + sizeof(ModelMeshEntry) + sizeof(ModelMeshRecord));
    const bool shifted_counts = version == VERSION_WITH_SHIFTED_COUNTS;
    for (std::uint32_t i = 0; i < mesh_count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        auto entry = read_record<ModelMeshEntry>(cursor);
        if (!entry) return std::unexpected(entry.error());
        if (entry->marker != 0) return std::unexpected(ReadError::Unsupported{});
        auto record = read_record<ModelMeshRecord>(cursor);
        if (!record) return std::unexpected(record.error());
        entries.names.push_back(std::move(*name));
        entries.records.push_back(mesh_record(record->mesh, shifted_counts));

        // Lower levels of detail, counted in 32 bits as the game does; each step reads a marker,
        // so a wrapped count ends at the end of the data.
        for (std::uint32_t lod = 1; lod != lod_count; ++lod) {
            auto lod_marker = cursor.read_u32();
            if (!lod_marker) return std::unexpected(lod_marker.error());
            if (*lod_marker == 0) {
                if (auto moved = quarn::skip(cursor, sizeof(ModelMeshRecord)); !moved) {
                    return std::unexpected(moved.error());
                }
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
    if (auto fits = MODEL_ENTRY.admit(header->block_size); !fits) return std::unexpected(fits.error());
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

// The leading records, then the mesh count behind one unread word.
ReadResult<std::uint32_t> read_breakable_mesh_count(ByteCursor& cursor) {
    auto leading = cursor.read_u32();
    if (!leading) return std::unexpected(leading.error());
    if (auto moved = quarn::skip(cursor, BREAKABLE_LEADING_RECORD_SIZE * std::int64_t{*leading} + BREAKABLE_WORD_SIZE);
        !moved) {
        return std::unexpected(moved.error());
    }
    return cursor.read_u32();
}

}  // namespace

ReadResult<ModelCounts> read_static_model_counts(ByteCursor& cursor) {
    auto head = read_record<ModelHead>(cursor);
    if (!head) return std::unexpected(head.error());
    return ModelCounts{head->mesh_count, 0};
}

ReadResult<ModelCounts> read_breakable_model_counts(ByteCursor& cursor) {
    auto mesh_count = read_breakable_mesh_count(cursor);
    if (!mesh_count) return std::unexpected(mesh_count.error());
    return ModelCounts{*mesh_count, 0};
}

ReadResult<quarn::Model> read_model(const ReadContext& context, const ModelRecord& model) {
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    ByteCursor& cursor = *data;

    auto head = read_record<ModelHead>(cursor);
    if (!head) return std::unexpected(head.error());
    const std::uint32_t lod_count = head->lod_count;
    const std::uint32_t mesh_count = head->mesh_count;
    const std::uint32_t version = model.location.version;

    auto entries = read_model_entries(cursor, mesh_count, lod_count, version);
    if (!entries) return std::unexpected(entries.error());
    if (auto skipped = skip_trailing_blocks(cursor, version, lod_count, mesh_count); !skipped) {
        return std::unexpected(skipped.error());
    }

    ReadResult<std::vector<quarn::Mesh>> meshes;
    if (head->streamed == 0) {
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

    auto mesh_count = read_breakable_mesh_count(cursor);
    if (!mesh_count) return std::unexpected(mesh_count.error());
    if (auto moved = quarn::skip(cursor, BREAKABLE_WORD_SIZE); !moved) return std::unexpected(moved.error());

    MeshEntries entries;
    reserve_entries(entries, *mesh_count, cursor, 4 + sizeof(BreakableMeshEntry));
    for (std::uint32_t i = 0; i < *mesh_count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        auto entry = read_record<BreakableMeshEntry>(cursor);
        if (!entry) return std::unexpected(entry.error());
        entries.names.push_back(std::move(*name));
        entries.records.push_back(mesh_record(entry->mesh, false));
    }

    auto geometry = read_streamed_geometry(cursor, model, context.stream_index(), 0);
    if (!geometry) return std::unexpected(geometry.error());
    auto meshes = decode_streamed_meshes(*geometry, entries.records);
    if (!meshes) return std::unexpected(meshes.error());
    return finish_model(context, std::move(*meshes), entries.names);
}

}  // namespace ombrel
