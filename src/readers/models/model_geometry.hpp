// Model geometry: how the game's model resources describe the vertex and index data they keep in
// one block of the stream database (the geometry block). A resource lists stream tables (where
// each kind of vertex stream starts in the block) and a LOD header (the block's key and size);
// each mesh record names its table by layout flags and id and supplies the bias and scale of its
// packed values. This file reads those tables and headers, decodes one static mesh from the
// block, steps over the name blocks that lower levels of detail carry, and reads the names that
// lead the skinned resources.
//
// Not handled here: the skinned readers' own per-mesh loops (they use the tables and the packed
// decoders of packed_vertex.hpp directly).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quarn-model/math.hpp"
#include "quarn-model/mesh.hpp"
#include "quarn-utils/byte_cursor.hpp"
#include "src/archive/read_error.hpp"
#include "src/archive/resource_location.hpp"
#include "src/catalogue/asset.hpp"

namespace ombrel {

namespace geometry_layout {
inline constexpr std::uint64_t STREAM_TABLE_HEAD_SIZE = 12;
inline constexpr std::uint32_t MAX_STREAMS = 9;  // a table lists at most nine streams
inline constexpr std::uint64_t BASE_EXTENSION_SIZE = 40;
inline constexpr std::int64_t DEFORM_EXTRA_SIZE = 28;
inline constexpr std::uint64_t LOD_HEADER_SIZE = 16;
inline constexpr std::size_t LOD_BLOCK_SIZE_AT = 4;  // u32
inline constexpr std::uint32_t FIRST_VERSION_WITH_LOD_KEY = 79;
inline constexpr std::uint64_t FACE_SIZE = 6;  // three u16 indices

// Stream kinds as a table lists them, and what one vertex takes in each.
inline constexpr std::uint32_t POSITIONS_FLOAT = 1;    // three f32
inline constexpr std::uint32_t POSITIONS_PACKED = 32;  // three u16, two bytes unused
inline constexpr std::uint32_t NORMAL_STREAM = 20;     // packed normal and weight bits
inline constexpr std::uint32_t UV_FLOAT = 0x8000;      // two f32
inline constexpr std::uint32_t UV_PACKED = 0x20000;    // two u16
inline constexpr std::uint32_t UV1_PACKED = 64;        // two u16, second UV layer
inline constexpr std::uint32_t FOUR_BYTE_STREAM = 8;   // colour, bone bytes or extra weights
inline constexpr std::uint32_t BONE_INDEX_STREAM = 2;  // seven 9-bit bone indices
inline constexpr std::uint64_t FLOAT_POSITION_SIZE = 12;
inline constexpr std::uint64_t PACKED_POSITION_SIZE = 8;
inline constexpr std::uint64_t NORMAL_SIZE = 8;
inline constexpr std::uint64_t FLOAT_UV_SIZE = 8;
inline constexpr std::uint64_t PACKED_UV_SIZE = 4;
inline constexpr std::uint64_t FOUR_BYTE_SIZE = 4;
inline constexpr std::uint64_t BONE_INDEX_SIZE = 8;
}  // namespace geometry_layout

// The table's 12-byte head.
struct StreamTableHead {
    std::uint16_t layout_flags = 0;  // bit 0x40: a second UV layer exists
    std::uint16_t layout_id = 0;
    std::uint32_t block_size = 0;  // raw size of the geometry block (base and character models)
    std::uint32_t stream_count = 0;
};

// Where each stream class starts in the geometry block. The offsets are cursors: reading a mesh's
// stream advances its offset, so the next mesh of the same table continues behind it. A class
// the table does not list has kind 0 and offset 0.
struct StreamTable {
    std::vector<std::uint8_t> extensions;  // base models: 40-byte records, kept as raw bytes
    std::uint32_t position_kind = 0;
    std::uint64_t position_offset = 0;
    std::uint32_t normal_kind = 0;
    std::uint64_t normal_offset = 0;
    std::uint32_t uv1_kind = 0;
    std::uint64_t uv1_offset = 0;
    std::uint32_t uv_kind = 0;
    std::uint64_t uv_offset = 0;
    std::uint64_t face_offset = 0;
    std::uint32_t byte4_kind = 0;
    std::uint64_t byte4_offset = 0;
    // A second cursor into the normal stream, for the skinned readers' weight bits.
    std::uint64_t weight_offset = 0;
    std::uint32_t bone_index_kind = 0;
    std::uint64_t bone_index_offset = 0;
    StreamTableHead head;
};

// The level-of-detail header: the geometry block's raw size and its key (0 before version 79).
struct LodHeader {
    std::uint32_t block_size = 0;
    std::uint64_t geometry_key = 0;
};

// What a mesh record of a static model tells the decoding.
struct MeshRecord {
    std::uint32_t vertex_count = 0;
    std::uint32_t index_count = 0;
    std::uint32_t second_index_count = 0;  // indices of a second set, stepped over
    std::uint16_t layout_flags = 0;
    std::uint16_t layout_id = 0;
    quarn::Vector3 position_bias{};
    float position_scale = 1.0f;
    quarn::Vector2 uv_bias{};
    float uv_scale = 1.0f;
};

#pragma pack(push, 1)
// The bias and scale of a mesh's packed positions and UVs, one after the other in the mesh record
// of every model kind.
struct StoredBiasAndScale {
    float position_bias[3];
    float position_scale;
    float uv_bias[2];
    float uv_scale;
};
#pragma pack(pop)
static_assert(sizeof(StoredBiasAndScale) == 28);

void set_bias_and_scale(MeshRecord& record, const StoredBiasAndScale& stored);

// One stream table. The model's resource kind decides what follows the face offset.
// Errors: Io (short data: "failed to fill whole buffer").
ReadResult<StreamTable> read_stream_table(quarn::ByteCursor& cursor, ModelResourceKind kind);

// A u32 table count, then that many tables.
ReadResult<std::vector<StreamTable>> read_stream_tables(quarn::ByteCursor& cursor, ModelResourceKind kind);

// 16 bytes, and from version 79 on the u64 key behind them.
ReadResult<LodHeader> read_lod_header(quarn::ByteCursor& cursor, const ResourceLocation& location);

// The stream database key of a geometry block: the LOD key, or when that is 0 the entry's stream
// hash shifted left by 4 (the top bits are lost).
inline std::uint64_t geometry_key(std::uint64_t lod_key, std::uint64_t stream_hash) {
    return lod_key != 0 ? lod_key : stream_hash << 4;
}

// Decodes one static mesh from the geometry block through the first table whose layout flags and
// id equal the record's, advancing that table's cursors. The mesh has one UV layer, one colour
// layer, no weights, material = mesh_index and the faces in file order.
// Errors: Unsupported (no table matches), Io ("failed to fill whole buffer" for a stream running
// past the block, or a face naming a vertex the mesh does not have).
ReadResult<quarn::Mesh> decode_mesh_streams(std::span<const std::uint8_t> block, std::span<StreamTable> tables,
                                            const MeshRecord& record, std::uint64_t mesh_index);

// Steps over a blend-shape name block of a lower level of detail: u32 n; when n is not 0, u32 m,
// m u16, then n times a sized string and 6 bytes. The strings are read, so invalid UTF-8 fails.
ReadResult<void> skip_name_block(quarn::ByteCursor& cursor);

// Steps over u32 n, then n times a sized string and 8 bytes.
ReadResult<void> skip_name_list(quarn::ByteCursor& cursor);

// Reads `count` sized strings, each in full (short data and invalid UTF-8 fail), and gives the
// first.
ReadResult<std::string> read_first_of_names(quarn::ByteCursor& cursor, int count);

// The `count` records of `size` bytes at the cursor `offset` of the block; the cursor then stands
// behind them. Taking nothing never fails. Errors: Io "failed to fill whole buffer" when they run
// past the block, Io invalid seek when the end overflows.
ReadResult<std::span<const std::uint8_t>> take_stream(std::span<const std::uint8_t> block, std::uint64_t& offset,
                                                      std::uint64_t count, std::uint64_t size);

}  // namespace ombrel
