#include "src/readers/models/base_model_asset.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <string>

#define IMATH_HALF_NO_LOOKUP_TABLE
#include <Imath/half.h>

#include "quarn-model/reserve.hpp"
#include "quarn-utils/cursor_steps.hpp"
#include "src/catalogue/asset_names.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/models/packed_vertex.hpp"
#include "src/readers/models/skinned_streams.hpp"
#include "src/readers/skeleton_asset.hpp"

namespace ombrel {

namespace {

using quarn::ByteCursor;
using quarn::IoError;
using quarn::read_record;

constexpr int NAME_COUNT = 4;  // the skeleton's name, then three the reader does not use
constexpr std::int64_t ENTRY_TAIL = 4;
constexpr std::int64_t NAMED_BLOCK_TAIL = 12;  // behind each sized block of the trailing blocks
constexpr std::uint64_t WEIGHTS_PER_VERTEX = 4;

#pragma pack(push, 1)
// Behind the names: the size of the remap table that follows.
struct RemapHead {
    std::uint8_t reserved[25];
    std::uint16_t remap_count;
};
// Behind the remap table; LOD-count words and the mesh count follow.
struct LodHead {
    std::uint8_t reserved[24];
    std::uint32_t lod_count;
    std::uint32_t streamed;
};
// Behind a mesh entry's material name.
struct EntryHead {
    std::uint8_t reserved[9];
    std::uint32_t bone_base;
    std::uint8_t reserved_end[12];
    std::uint32_t marker;  // 0, else the entry is not read
};
struct BaseMeshRecord {
    std::uint32_t vertex_count;
    std::uint32_t face_count;
    std::uint8_t reserved[24];
    StoredBiasAndScale bias_and_scale;
    std::uint8_t reserved_end[12];
};
// Blend-shape data: the first extension record of the stream table locates it in the geometry
// block, where each shape has one mask record per 64 vertices.
struct BlendShapeExtension {
    std::uint32_t reserved;
    std::uint32_t mask_base;
    std::uint32_t delta_base;
    std::uint8_t reserved_end[28];
};
struct MaskRecord {
    std::uint32_t delta_index;
    std::uint64_t mask;
    std::uint32_t wide;  // not 0: the group's deltas take 16 bytes each
};
#pragma pack(pop)
static_assert(sizeof(RemapHead) == 27 && sizeof(LodHead) == 32 && sizeof(EntryHead) == 29);
static_assert(sizeof(BaseMeshRecord) == 72 && sizeof(MaskRecord) == 16);
static_assert(sizeof(BlendShapeExtension) == geometry_layout::BASE_EXTENSION_SIZE);

constexpr std::uint64_t DELTA_STEP = 16;       // indices count 16-byte units
constexpr std::uint64_t DELTA_SIZE = 8;        // three halves, 2 bytes
constexpr std::uint64_t WIDE_DELTA_SIZE = 16;  // three halves, 10 bytes
constexpr std::uint64_t VERTICES_PER_MASK = 64;

struct BlendShapeEntry {
    std::string name;
    std::uint32_t mask_index = 0;
};

struct MeshEntry {
    std::string material;
    std::uint32_t bone_base = 0;
    MeshRecord record;  // vertex_count, index_count (here the face count), bias and scale
    std::vector<BlendShapeEntry> blend_shapes;
};

MeshRecord mesh_record(const BaseMeshRecord& stored) {
    MeshRecord record;
    record.vertex_count = stored.vertex_count;
    record.index_count = stored.face_count;
    set_bias_and_scale(record, stored.bias_and_scale);
    return record;
}

// What follows the remap table, up to the first mesh entry.
struct MeshListHead {
    std::uint32_t lod_count = 0;
    bool streamed = false;
    std::uint32_t mesh_count = 0;
};

ReadResult<MeshListHead> read_mesh_list_head(ByteCursor& cursor) {
    auto head = read_record<LodHead>(cursor);
    if (!head) return std::unexpected(head.error());
    if (auto moved = quarn::skip(cursor, std::int64_t{head->lod_count} * 4); !moved) {
        return std::unexpected(moved.error());
    }
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());
    return MeshListHead{head->lod_count, head->streamed != 0, *mesh_count};
}

// u32 N; when N is not 0, u32 m and m u16 the reader does not use, then N names with their mask
// indices.
ReadResult<std::vector<BlendShapeEntry>> read_blend_shape_entries(ByteCursor& cursor) {
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    std::vector<BlendShapeEntry> entries;
    if (*count == 0) return entries;
    auto unused = cursor.read_u32();
    if (!unused) return std::unexpected(unused.error());
    if (auto moved = quarn::skip(cursor, std::int64_t{*unused} * 2); !moved) return std::unexpected(moved.error());
    // An entry takes at least 10 bytes, so the data bounds the room reserved.
    quarn::reserve_hint(entries, std::min<std::uint64_t>(*count, cursor.remaining() / 10));
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        if (auto moved = quarn::skip(cursor, 2); !moved) return std::unexpected(moved.error());
        auto mask_index = cursor.read_u32();
        if (!mask_index) return std::unexpected(mask_index.error());
        entries.push_back({std::move(*name), *mask_index});
    }
    return entries;
}

// A leading block the reader does not use, the material name, the entry head, the record, the
// blend shapes, then the lower levels of detail.
ReadResult<MeshEntry> read_mesh_entry(ByteCursor& cursor, std::uint32_t lod_count) {
    MeshEntry entry;
    if (auto moved = quarn::skip_sized_string(cursor); !moved) return std::unexpected(moved.error());
    auto material = cursor.read_sized_string();
    if (!material) return std::unexpected(material.error());
    entry.material = std::move(*material);
    auto head = read_record<EntryHead>(cursor);
    if (!head) return std::unexpected(head.error());
    if (head->marker != 0) return std::unexpected(ReadError::Unsupported{});
    entry.bone_base = head->bone_base;
    auto record = read_record<BaseMeshRecord>(cursor);
    if (!record) return std::unexpected(record.error());
    entry.record = mesh_record(*record);
    auto shapes = read_blend_shape_entries(cursor);
    if (!shapes) return std::unexpected(shapes.error());
    entry.blend_shapes = std::move(*shapes);

    // Lower levels of detail, counted in 32 bits; each step reads a marker, so a wrapped count
    // ends at the end of the data.
    for (std::uint32_t lod = 1; lod != lod_count; ++lod) {
        auto lod_marker = cursor.read_u32();
        if (!lod_marker) return std::unexpected(lod_marker.error());
        if (*lod_marker != 0) continue;
        if (auto moved = quarn::skip(cursor, sizeof(BaseMeshRecord)); !moved) return std::unexpected(moved.error());
        if (auto skipped = skip_name_block(cursor); !skipped) return std::unexpected(skipped.error());
    }
    if (auto moved = quarn::skip(cursor, ENTRY_TAIL); !moved) return std::unexpected(moved.error());
    return entry;
}

// The blocks between the mesh entries and the stream table.
ReadResult<void> skip_trailing_blocks(ByteCursor& cursor) {
    auto named = cursor.read_u32();
    if (!named) return std::unexpected(named.error());
    for (std::uint32_t i = 0; i < *named; ++i) {
        auto length = cursor.read_u32();
        if (!length) return std::unexpected(length.error());
        if (auto moved = quarn::skip(cursor, std::int64_t{*length} + NAMED_BLOCK_TAIL); !moved) return moved;
    }
    auto length = cursor.read_u32();
    if (!length) return std::unexpected(length.error());
    if (auto moved = quarn::skip(cursor, *length); !moved) return moved;
    auto count = cursor.read_u32();
    if (!count) return std::unexpected(count.error());
    auto values = cursor.read_array<std::uint32_t>(*count);
    if (!values) return std::unexpected(values.error());
    std::uint64_t words = 0;
    for (auto value : *values) words += value;  // at most 2^32 values below 2^32: no overflow
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(words, std::uint64_t{4}, &bytes) ||
        bytes > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
        return std::unexpected(IoError::invalid_seek());
    }
    return quarn::skip(cursor, static_cast<std::int64_t>(bytes));
}

// Bone slots through the remap table, then the weights; a slot left without weight is reset to
// bone 0.
ReadResult<void> decode_weights(std::span<const std::uint8_t> block, StreamTable& table, const MeshEntry& entry,
                                std::span<const std::uint16_t> remap, quarn::VertexBuffer& vertices) {
    const std::uint64_t count = entry.record.vertex_count;
    auto bones = take_stream(block, table.byte4_offset, count, geometry_layout::FOUR_BYTE_SIZE);
    if (!bones) return std::unexpected(bones.error());
    auto words = take_stream(block, table.weight_offset, count, geometry_layout::NORMAL_SIZE);
    if (!words) return std::unexpected(words.error());
    for (std::uint64_t v = 0; v < count; ++v) {
        const auto weights =
            unpack_weights(quarn::header_field<std::uint64_t>(*words, v * geometry_layout::NORMAL_SIZE));
        for (std::uint64_t j = 0; j < WEIGHTS_PER_VERTEX; ++j) {
            const std::uint64_t index =
                std::uint64_t{(*bones)[v * geometry_layout::FOUR_BYTE_SIZE + j]} + entry.bone_base;
            if (index >= remap.size()) return std::unexpected(ReadError::Unsupported{});
            // Also a NaN weight takes the reset.
            if (weights[j] > 0.0f) {
                vertices.set_weight(v, j, {remap[index], weights[j]});
            } else {
                vertices.set_weight(v, j, {0, 0.0f});
            }
        }
    }
    return {};
}

// Shapes of a few bytes each may all name the same mask records and deltas, which would make work
// of every shape times every vertex; together the shapes of a model read no more of them than its
// geometry block holds, as shapes with records of their own do.
constexpr std::string_view BLEND_SHAPE_BOUND =
    "blend shapes that read more masks and deltas than their geometry block holds";

ReadResult<void> spend_blend_shape_bytes(std::uint64_t& bytes_left, std::uint64_t bytes) {
    if (bytes > bytes_left) return std::unexpected(ReadError::Unsupported{BLEND_SHAPE_BOUND});
    bytes_left -= bytes;
    return {};
}

// Per blend shape: its mask records, one per 64 vertices, and per set bit the next delta of the
// group's run. Positions are 32-bit sums, as the game computes them. The bytes of masks and
// deltas read are spent from `bytes_left`.
ReadResult<std::vector<quarn::BlendShape>> decode_blend_shapes(std::span<const std::uint8_t> block,
                                                               const BlendShapeExtension& extension,
                                                               const MeshEntry& entry, std::uint64_t& bytes_left) {
    const std::uint32_t mask_base = extension.mask_base;
    const std::uint32_t delta_base = extension.delta_base;
    const std::uint64_t vertex_count = entry.record.vertex_count;
    const std::uint64_t groups = (vertex_count + VERTICES_PER_MASK - 1) / VERTICES_PER_MASK;

    std::vector<quarn::BlendShape> shapes;
    shapes.reserve(entry.blend_shapes.size());
    for (const auto& source : entry.blend_shapes) {
        quarn::BlendShape shape{.name = source.name, .offsets = {}, .target_scale = 1.0f};
        std::uint64_t mask_at = static_cast<std::uint32_t>(source.mask_index * sizeof(MaskRecord) + mask_base);
        auto masks = take_stream(block, mask_at, groups, sizeof(MaskRecord));
        if (!masks) return std::unexpected(masks.error());
        if (auto spent = spend_blend_shape_bytes(bytes_left, masks->size()); !spent) {
            return std::unexpected(spent.error());
        }
        for (std::uint64_t g = 0; g < groups; ++g) {
            const auto record = quarn::header_field<MaskRecord>(*masks, g * sizeof(MaskRecord));
            const std::uint32_t delta_index = record.delta_index;
            std::uint64_t mask = record.mask;
            const bool wide = record.wide != 0;
            const std::uint64_t first = g * VERTICES_PER_MASK;
            const std::uint64_t in_group = std::min(VERTICES_PER_MASK, vertex_count - first);
            if (in_group < VERTICES_PER_MASK) mask &= (std::uint64_t{1} << in_group) - 1;
            const std::uint64_t delta_bytes =
                std::uint64_t(std::popcount(mask)) * (wide ? WIDE_DELTA_SIZE : DELTA_SIZE);
            if (auto spent = spend_blend_shape_bytes(bytes_left, delta_bytes); !spent) {
                return std::unexpected(spent.error());
            }

            std::uint64_t at = static_cast<std::uint32_t>(delta_index * DELTA_STEP + delta_base);
            for (; mask != 0; mask &= mask - 1) {
                // A wide entry is only read for its first 8 bytes.
                std::uint64_t read_at = at;
                auto delta = take_stream(block, read_at, 1, DELTA_SIZE);
                if (!delta) return std::unexpected(delta.error());
                at += wide ? WIDE_DELTA_SIZE : DELTA_SIZE;
                const auto vertex = static_cast<std::uint32_t>(first + std::countr_zero(mask));
                shape.offsets.emplace_hint(
                    shape.offsets.end(), vertex,
                    quarn::Vector3{imath_half_to_float(quarn::header_field<std::uint16_t>(*delta, 0)),
                                   imath_half_to_float(quarn::header_field<std::uint16_t>(*delta, 2)),
                                   imath_half_to_float(quarn::header_field<std::uint16_t>(*delta, 4))});
            }
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

ReadResult<quarn::Mesh> decode_mesh(std::span<const std::uint8_t> block, StreamTable& table, const MeshEntry& entry,
                                    std::span<const std::uint16_t> remap, std::uint64_t mesh_index,
                                    std::uint64_t& blend_shape_bytes_left) {
    quarn::Mesh mesh;
    mesh.material = mesh_index;
    mesh.vertices = skinned_vertex_buffer(table, WEIGHTS_PER_VERTEX);
    if (auto read = decode_skinned_vertices(block, table, entry.record, mesh.vertices); !read) {
        return std::unexpected(read.error());
    }
    if (auto read = decode_weights(block, table, entry, remap, mesh.vertices); !read) {
        return std::unexpected(read.error());
    }
    auto faces = decode_skinned_faces(block, table, entry.record.index_count);
    if (!faces) return std::unexpected(faces.error());
    mesh.faces = std::move(*faces);
    if (table.extensions.size() >= geometry_layout::BASE_EXTENSION_SIZE) {
        auto shapes = decode_blend_shapes(block, quarn::header_field<BlendShapeExtension>(table.extensions, 0), entry,
                                          blend_shape_bytes_left);
        if (!shapes) return std::unexpected(shapes.error());
        mesh.blend_shapes = std::move(*shapes);
    }
    // A face past the vertices would send every writer out of the buffer.
    if (!mesh.indices_in_range()) return std::unexpected(IoError::unexpected_eof());
    return mesh;
}

}  // namespace

ReadResult<std::vector<std::uint16_t>> bone_remap_table(std::span<const std::uint16_t> values) {
    std::vector<std::uint16_t> table(values.size(), 0);
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k] >= values.size()) return std::unexpected(ReadError::Unsupported{});
        table[values[k]] = static_cast<std::uint16_t>(k);
    }
    return table;
}

ReadResult<ModelCounts> read_base_model_counts(ByteCursor& cursor) {
    if (auto name = read_first_of_names(cursor, NAME_COUNT); !name) return std::unexpected(name.error());
    auto remap_head = read_record<RemapHead>(cursor);
    if (!remap_head) return std::unexpected(remap_head.error());
    if (auto moved = quarn::skip(cursor, std::int64_t{remap_head->remap_count} * 2); !moved) {
        return std::unexpected(moved.error());
    }
    auto list = read_mesh_list_head(cursor);
    if (!list) return std::unexpected(list.error());
    return ModelCounts{list->mesh_count, remap_head->remap_count};
}

ReadResult<quarn::Model> read_base_model(const ReadContext& context, const ModelRecord& model) {
    const AssetTable& assets = context.assets;
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    ByteCursor& cursor = *data;

    auto skeleton_name = read_first_of_names(cursor, NAME_COUNT);
    if (!skeleton_name) return std::unexpected(skeleton_name.error());
    const auto skeleton_asset = assets.find(name_hash(*skeleton_name));
    if (skeleton_asset == assets.end()) return std::unexpected(ReadError::Unsupported{});
    auto remap_head = read_record<RemapHead>(cursor);
    if (!remap_head) return std::unexpected(remap_head.error());
    if (skeleton_asset->second.kind() != AssetKind::Skeleton) return std::unexpected(ReadError::Unsupported{});
    auto skeleton = load_skeleton(skeleton_asset->second.location());
    if (!skeleton) return std::unexpected(skeleton.error());

    auto remap_values = cursor.read_array<std::uint16_t>(remap_head->remap_count);
    if (!remap_values) return std::unexpected(remap_values.error());
    auto remap = bone_remap_table(*remap_values);
    if (!remap) return std::unexpected(remap.error());
    auto list = read_mesh_list_head(cursor);
    if (!list) return std::unexpected(list.error());

    std::vector<MeshEntry> entries;
    // An entry takes at least its two lengths, its head, its record, a blend-shape count and its
    // tail.
    constexpr std::uint64_t MIN_ENTRY_SIZE = 4 + 4 + sizeof(EntryHead) + sizeof(BaseMeshRecord) + 4 + ENTRY_TAIL;
    quarn::reserve_hint(entries, std::min<std::uint64_t>(list->mesh_count, cursor.remaining() / MIN_ENTRY_SIZE));
    for (std::uint32_t i = 0; i < list->mesh_count; ++i) {
        auto entry = read_mesh_entry(cursor, list->lod_count);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    if (auto skipped = skip_trailing_blocks(cursor); !skipped) return std::unexpected(skipped.error());
    if (!list->streamed) return std::unexpected(ReadError::Unsupported{});

    auto table = read_stream_table(cursor, ModelResourceKind::BaseModel);
    if (!table) return std::unexpected(table.error());

    quarn::Model result;
    result.skeleton = std::move(skeleton->skeleton);
    result.up_axis = quarn::UpAxis::Z;
    std::uint64_t blend_shape_bytes_left = table->head.block_size;
    auto meshes =
        decode_skinned_meshes(model, context.stream_index(), *table, entries,
                              [&](auto block, StreamTable& streams, const MeshEntry& entry, std::uint64_t i) {
                                  return decode_mesh(block, streams, entry, *remap, i, blend_shape_bytes_left);
                              });
    if (!meshes) return std::unexpected(meshes.error());
    result.meshes = std::move(*meshes);
    result.materials = skinned_model_materials(context, entries);
    return result;
}

}  // namespace ombrel
