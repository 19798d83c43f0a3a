/*
 * Reads the stream tables that say where each vertex stream starts in a geometry block, and
 * decodes first-LOD meshes from them. read_stream_tables fills one StreamTable per table.
 * decode_mesh_streams picks the table whose layout flags and id match a mesh record and decodes
 * its vertices and faces through take_stream, which bounds-checks each stream and moves the
 * table's offset past it. Because the offsets advance in place, meshes sharing a table are decoded
 * one after another, each starting where the previous ended. The remaining helpers step over name
 * lists and sized strings for the model readers.
 */
#include "src/readers/models/model_geometry.hpp"

#include <algorithm>
#include <cstring>

#include "quarn-model/reserve.hpp"
#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/models/packed_vertex.hpp"

namespace ombrel {

namespace {

using namespace geometry_layout;
using quarn::ByteCursor;
using quarn::IoError;

// memcpy allows reads at any byte position in the block, whatever the alignment.
template <class T>
T load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// A later stream of the same kind overwrites an earlier one. The normal stream also sets
// weight_offset, so weights start at the same place as normals but advance on their own offset.
void assign_stream(StreamTable& table, std::uint32_t kind, std::uint64_t offset) {
    switch (kind) {
        case POSITIONS_FLOAT:
        case POSITIONS_PACKED:
            table.position_kind = kind;
            table.position_offset = offset;
            break;
        case NORMAL_STREAM:
            table.normal_kind = kind;
            table.normal_offset = offset;
            table.weight_offset = offset;
            break;
        case UV1_PACKED:
            table.uv1_kind = kind;
            table.uv1_offset = offset;
            break;
        case UV_FLOAT:
        case UV_PACKED:
            table.uv_kind = kind;
            table.uv_offset = offset;
            break;
        // This one stream serves as colours in decode_vertices and as bone bytes in the skinned
        // weight decoder.
        case FOUR_BYTE_STREAM:
            table.byte4_kind = kind;
            table.byte4_offset = offset;
            break;
        case BONE_INDEX_STREAM:
            table.bone_index_kind = kind;
            table.bone_index_offset = offset;
            break;
        default: break;  // kinds no reader uses
    }
}

// Only base and deform models carry a tail: a u32 flag, with zero meaning nothing follows. Deform
// models then step over DEFORM_EXTRA_SIZE bytes; base models read a count and keep count times
// BASE_EXTENSION_SIZE bytes as extensions.
ReadResult<void> read_table_tail(ByteCursor& cursor, ModelResourceKind kind, StreamTable& table) {
    if (kind != ModelResourceKind::BaseModel && kind != ModelResourceKind::DeformModel) return {};
    auto flag = cursor.read_u32();
    if (!flag) return std::unexpected(flag.error());
    if (*flag == 0) return {};
    if (kind == ModelResourceKind::DeformModel) {
        if (auto moved = cursor.skip(DEFORM_EXTRA_SIZE); !moved) return std::unexpected(moved.error());
        return {};
    }
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    std::uint64_t bytes = std::uint64_t{*count} * BASE_EXTENSION_SIZE;  // u32 times 40 fits
    auto extensions = cursor.read_bytes(bytes);
    if (!extensions) return std::unexpected(extensions.error());
    table.extensions = std::move(*extensions);
    return {};
}

// Fills the vertices' positions, normals, UVs and colours stream by stream.
ReadResult<void> decode_vertices(std::span<const std::uint8_t> block, StreamTable& table, const MeshRecord& record,
                                 quarn::VertexBuffer& vertices) {
    const std::uint64_t count = record.vertex_count;
    const bool float_positions = table.position_kind == POSITIONS_FLOAT;
    const bool float_uvs = table.uv_kind == UV_FLOAT;
    // Every stream is checked before the buffer is sized, so the vertex count is backed by data.
    std::uint64_t position_offset = table.position_offset;
    std::uint64_t normal_offset = table.normal_offset;
    std::uint64_t uv_offset = table.uv_offset;
    std::uint64_t colour_offset = table.byte4_offset;
    auto positions =
        take_stream(block, position_offset, count, float_positions ? FLOAT_POSITION_SIZE : PACKED_POSITION_SIZE);
    if (!positions) return std::unexpected(positions.error());
    auto normals = take_stream(block, normal_offset, count, NORMAL_SIZE);
    if (!normals) return std::unexpected(normals.error());
    auto uvs = take_stream(block, uv_offset, count, float_uvs ? FLOAT_UV_SIZE : PACKED_UV_SIZE);
    if (!uvs) return std::unexpected(uvs.error());
    auto colours = take_stream(block, colour_offset, count, FOUR_BYTE_SIZE);
    if (!colours) return std::unexpected(colours.error());

    // Sized only after all four streams passed their bounds checks.
    vertices.data().resize(count * vertices.stride());
    for (std::uint64_t v = 0; v < count; ++v) {
        const std::uint8_t* at = positions->data() + v * (float_positions ? FLOAT_POSITION_SIZE : PACKED_POSITION_SIZE);
        if (float_positions) {
            vertices.set_position(v, {load<float>(at), load<float>(at + 4), load<float>(at + 8)});
        } else {
            vertices.set_position(
                v, {
                       unpack_coordinate(load<std::uint16_t>(at), record.position_scale, record.position_bias.x),
                       unpack_coordinate(load<std::uint16_t>(at + 2), record.position_scale, record.position_bias.y),
                       unpack_coordinate(load<std::uint16_t>(at + 4), record.position_scale, record.position_bias.z),
                   });
        }
    }
    for (std::uint64_t v = 0; v < count; ++v) {
        vertices.set_normal(v, unpack_normal(load<std::uint32_t>(normals->data() + v * NORMAL_SIZE)));
    }
    for (std::uint64_t v = 0; v < count; ++v) {
        if (float_uvs) {
            const std::uint8_t* at = uvs->data() + v * FLOAT_UV_SIZE;
            vertices.set_uv(v, 0, {load<float>(at), load<float>(at + 4)});
        } else {
            const std::uint8_t* at = uvs->data() + v * PACKED_UV_SIZE;
            vertices.set_uv(v, 0,
                            {unpack_coordinate(load<std::uint16_t>(at), record.uv_scale, record.uv_bias.x),
                             unpack_coordinate(load<std::uint16_t>(at + 2), record.uv_scale, record.uv_bias.y)});
        }
    }
    for (std::uint64_t v = 0; v < count; ++v) {
        // The four-byte stream is copied as a colour, byte for byte.
        vertices.set_colour(v, 0, load<quarn::VertexColour>(colours->data() + v * FOUR_BYTE_SIZE));
    }

    // Written back only once every stream was taken, so the next mesh starts after this one's
    // data.
    table.position_offset = position_offset;
    table.normal_offset = normal_offset;
    table.uv_offset = uv_offset;
    table.byte4_offset = colour_offset;
    return {};
}

// An index count below 3 reads no faces; leftover indices are dropped, so 7 gives 2 faces.
ReadResult<void> decode_faces(std::span<const std::uint8_t> block, StreamTable& table, const MeshRecord& record,
                              quarn::FaceBuffer& faces) {
    std::uint64_t face_offset = table.face_offset;
    if (record.index_count >= 3) {
        const std::uint64_t count = record.index_count / 3;
        auto stored = take_stream(block, face_offset, count, FACE_SIZE);
        if (!stored) return std::unexpected(stored.error());
        faces.resize(count);
        for (std::uint64_t f = 0; f < count; ++f) {
            const std::uint8_t* at = stored->data() + f * FACE_SIZE;
            faces[f] = {load<std::uint16_t>(at), load<std::uint16_t>(at + 2), load<std::uint16_t>(at + 4)};
        }
    }
    if (record.second_index_count >= 3) {
        // Only stepped over: it may end past the block, and the next mesh's read then fails.
        const std::uint64_t skipped = std::uint64_t{record.second_index_count / 3} * FACE_SIZE;
        // The face offset may now point past the block; only an overflow of the 64-bit offset is
        // refused here.
        if (__builtin_add_overflow(face_offset, skipped, &face_offset)) {
            return std::unexpected(IoError::invalid_seek());
        }
    }
    table.face_offset = face_offset;
    return {};
}

// Each string is followed by a fixed gap of bytes.
ReadResult<void> skip_sized_strings(ByteCursor& cursor, std::uint32_t count, std::int64_t gap) {
    // Each step reads a length word, so a huge count ends at the end of the data.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (auto text = cursor.read_sized_string(); !text) return std::unexpected(text.error());
        if (auto moved = cursor.skip(gap); !moved) return std::unexpected(moved.error());
    }
    return {};
}

}  // namespace

// Takes count times size bytes at offset and moves offset past them. For example, offset 100,
// count 10 and size 8 take bytes 100 to 179 and leave the offset at 180; a 150-byte block gives
// unexpected_eof.
ReadResult<std::span<const std::uint8_t>> take_stream(std::span<const std::uint8_t> block, std::uint64_t& offset,
                                                      std::uint64_t count, std::uint64_t size) {
    std::uint64_t bytes = 0;
    std::uint64_t end = 0;
    if (__builtin_mul_overflow(count, size, &bytes) || __builtin_add_overflow(offset, bytes, &end)) {
        return std::unexpected(quarn::IoError::invalid_seek());
    }
    // A zero-size take leaves the offset unchanged, even if it already lies past the block.
    if (bytes == 0) return std::span<const std::uint8_t>{};  // nothing is read, wherever the cursor stands
    if (end > block.size()) return std::unexpected(quarn::IoError::unexpected_eof());
    auto taken = block.subspan(offset, bytes);
    offset = end;
    return taken;
}

// Copies the stored floats that unpack_coordinate needs for packed positions and UVs.
void set_bias_and_scale(MeshRecord& record, const StoredBiasAndScale& stored) {
    record.position_bias = {stored.position_bias[0], stored.position_bias[1], stored.position_bias[2]};
    record.position_scale = stored.position_scale;
    record.uv_bias = {stored.uv_bias[0], stored.uv_bias[1]};
    record.uv_scale = stored.uv_scale;
}

ReadResult<StreamTable> read_stream_table(ByteCursor& cursor, ModelResourceKind kind) {
    auto head = cursor.read_view(STREAM_TABLE_HEAD_SIZE);
    if (!head) return std::unexpected(head.error());
    StreamTable table;
    table.head = {
        .layout_flags = quarn::header_field<std::uint16_t>(*head, 0),
        .layout_id = quarn::header_field<std::uint16_t>(*head, 2),
        .block_size = quarn::header_field<std::uint32_t>(*head, 4),
        .stream_count = quarn::header_field<std::uint32_t>(*head, 8),
    };

    // At most MAX_STREAMS kinds are read, then as many offsets; the whole kinds array is stored
    // before the offsets array.
    const std::uint32_t listed = std::min(table.head.stream_count, MAX_STREAMS);
    auto kinds = cursor.read_array<std::uint32_t>(listed);
    if (!kinds) return std::unexpected(kinds.error());
    auto offsets = cursor.read_array<std::uint32_t>(listed);
    if (!offsets) return std::unexpected(offsets.error());
    for (std::uint32_t i = 0; i < listed; ++i) assign_stream(table, (*kinds)[i], (*offsets)[i]);

    // The face offset follows directly after the offsets array.
    auto face_offset = cursor.read_u32();
    if (!face_offset) return std::unexpected(face_offset.error());
    table.face_offset = *face_offset;

    if (auto tail = read_table_tail(cursor, kind, table); !tail) return std::unexpected(tail.error());
    return table;
}

ReadResult<std::vector<StreamTable>> read_stream_tables(ByteCursor& cursor, ModelResourceKind kind) {
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    std::vector<StreamTable> tables;
    // A table takes at least 16 bytes, so the data bounds the room reserved.
    quarn::reserve_hint(tables, std::min<std::uint64_t>(*count, cursor.remaining() / 16));
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto table = read_stream_table(cursor, kind);
        if (!table) return std::unexpected(table.error());
        tables.push_back(std::move(*table));
    }
    return tables;
}

// A fixed header with the block size at LOD_BLOCK_SIZE_AT, then an 8-byte geometry key only from
// FIRST_VERSION_WITH_LOD_KEY on.
ReadResult<LodHeader> read_lod_header(ByteCursor& cursor, const ResourceLocation& location) {
    auto fields = cursor.read_view(LOD_HEADER_SIZE);
    if (!fields) return std::unexpected(fields.error());
    LodHeader header{.block_size = quarn::header_field<std::uint32_t>(*fields, LOD_BLOCK_SIZE_AT)};
    if (location.version >= FIRST_VERSION_WITH_LOD_KEY) {
        auto key = cursor.read_u64();
        if (!key) return std::unexpected(key.error());
        header.geometry_key = *key;
    }
    return header;
}

ReadResult<quarn::Mesh> decode_mesh_streams(std::span<const std::uint8_t> block, std::span<StreamTable> tables,
                                            const MeshRecord& record, std::uint64_t mesh_index) {
    // The first table with both the same layout flags and the same layout id is used.
    auto table = std::find_if(tables.begin(), tables.end(), [&](const StreamTable& t) {
        return t.head.layout_flags == record.layout_flags && t.head.layout_id == record.layout_id;
    });
    if (table == tables.end()) return std::unexpected(ReadError::Unsupported{});

    quarn::Mesh mesh;
    mesh.material = mesh_index;
    mesh.vertices = quarn::VertexBuffer(1, 1, 0);
    // A mesh with no vertices keeps the buffer above and still reads its faces.
    if (record.vertex_count != 0) {
        if (auto read = decode_vertices(block, *table, record, mesh.vertices); !read) {
            return std::unexpected(read.error());
        }
    }
    if (auto read = decode_faces(block, *table, record, mesh.faces); !read) return std::unexpected(read.error());
    // A face past the vertices would send every writer out of the buffer.
    if (!mesh.indices_in_range()) return std::unexpected(IoError::unexpected_eof());
    return mesh;
}

// A u32 count; zero ends the block. Otherwise a u32 number of 2-byte values follows, then count
// strings each trailed by 6 bytes. For example, count 2 with 3 values skips 6 bytes, then two
// strings with 6 bytes each.
ReadResult<void> skip_name_block(ByteCursor& cursor) {
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return {};
    auto values = cursor.read_u32();
    if (!values) return std::unexpected(values.error());
    if (auto moved = cursor.skip(std::int64_t{*values} * 2); !moved) return std::unexpected(moved.error());
    return skip_sized_strings(cursor, *count, 6);
}

// A u32 count of strings, each trailed by 8 bytes.
ReadResult<void> skip_name_list(ByteCursor& cursor) {
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    return skip_sized_strings(cursor, *count, 8);
}

// Reads count strings and keeps the first; a count of zero or below reads nothing and gives an
// empty string.
ReadResult<std::string> read_first_of_names(ByteCursor& cursor, int count) {
    std::string first;
    for (int i = 0; i < count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        if (i == 0) first = std::move(*name);
    }
    return first;
}

}  // namespace ombrel
