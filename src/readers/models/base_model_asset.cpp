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

using namespace base_model_layout;
using quarn::ByteCursor;
using quarn::IoError;

constexpr std::uint64_t WEIGHTS_PER_VERTEX = 4;
constexpr int NAME_COUNT = 4;  // the skeleton's name, then three the reader does not use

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

MeshRecord parse_mesh_record(std::span<const std::uint8_t> bytes) {
    MeshRecord record;
    record.vertex_count = quarn::header_field<std::uint32_t>(bytes, VERTEX_COUNT_AT);
    record.index_count = quarn::header_field<std::uint32_t>(bytes, FACE_COUNT_AT);
    record.position_bias = {quarn::header_field<float>(bytes, POSITION_BIAS_AT),
                            quarn::header_field<float>(bytes, POSITION_BIAS_AT + 4),
                            quarn::header_field<float>(bytes, POSITION_BIAS_AT + 8)};
    record.position_scale = quarn::header_field<float>(bytes, POSITION_SCALE_AT);
    record.uv_bias = {quarn::header_field<float>(bytes, UV_BIAS_AT), quarn::header_field<float>(bytes, UV_BIAS_AT + 4)};
    record.uv_scale = quarn::header_field<float>(bytes, UV_SCALE_AT);
    return record;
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

ReadResult<MeshEntry> read_mesh_entry(ByteCursor& cursor, std::uint32_t lod_count) {
    MeshEntry entry;
    auto leading = cursor.read_u32();
    if (!leading) return std::unexpected(leading.error());
    if (auto moved = quarn::skip(cursor, *leading); !moved) return std::unexpected(moved.error());
    auto material = cursor.read_sized_string();
    if (!material) return std::unexpected(material.error());
    entry.material = std::move(*material);
    if (auto moved = quarn::skip(cursor, GAP_BEFORE_BONE_BASE); !moved) return std::unexpected(moved.error());
    auto bone_base = cursor.read_u32();
    if (!bone_base) return std::unexpected(bone_base.error());
    entry.bone_base = *bone_base;
    if (auto moved = quarn::skip(cursor, GAP_BEFORE_MARKER); !moved) return std::unexpected(moved.error());
    auto marker = cursor.read_u32();
    if (!marker) return std::unexpected(marker.error());
    if (*marker != 0) return std::unexpected(ReadError::Unsupported{});
    auto record = cursor.read_view(MESH_RECORD_SIZE);
    if (!record) return std::unexpected(record.error());
    entry.record = parse_mesh_record(*record);
    auto shapes = read_blend_shape_entries(cursor);
    if (!shapes) return std::unexpected(shapes.error());
    entry.blend_shapes = std::move(*shapes);

    // Lower levels of detail, counted in 32 bits; each step reads a marker, so a wrapped count
    // ends at the end of the data.
    for (std::uint32_t lod = 1; lod != lod_count; ++lod) {
        auto lod_marker = cursor.read_u32();
        if (!lod_marker) return std::unexpected(lod_marker.error());
        if (*lod_marker != 0) continue;
        if (auto moved = quarn::skip(cursor, MESH_RECORD_SIZE); !moved) return std::unexpected(moved.error());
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

// Per blend shape: its mask records, one per 64 vertices, and per set bit the next delta of the
// group's run. Positions are 32-bit sums, as the game computes them.
ReadResult<std::vector<quarn::BlendShape>> decode_blend_shapes(std::span<const std::uint8_t> block,
                                                               std::span<const std::uint8_t> extension,
                                                               const MeshEntry& entry) {
    const std::uint32_t mask_base = quarn::header_field<std::uint32_t>(extension, MASK_BASE_AT);
    const std::uint32_t delta_base = quarn::header_field<std::uint32_t>(extension, DELTA_BASE_AT);
    const std::uint64_t vertex_count = entry.record.vertex_count;
    const std::uint64_t groups = (vertex_count + VERTICES_PER_MASK - 1) / VERTICES_PER_MASK;

    std::vector<quarn::BlendShape> shapes;
    shapes.reserve(entry.blend_shapes.size());
    for (const auto& source : entry.blend_shapes) {
        quarn::BlendShape shape{.name = source.name, .offsets = {}, .target_scale = 1.0f};
        std::uint64_t mask_at = static_cast<std::uint32_t>(source.mask_index * MASK_RECORD_SIZE + mask_base);
        auto masks = take_stream(block, mask_at, groups, MASK_RECORD_SIZE);
        if (!masks) return std::unexpected(masks.error());
        for (std::uint64_t g = 0; g < groups; ++g) {
            const auto record = masks->subspan(g * MASK_RECORD_SIZE, MASK_RECORD_SIZE);
            const std::uint32_t delta_index = quarn::header_field<std::uint32_t>(record, 0);
            std::uint64_t mask = quarn::header_field<std::uint64_t>(record, 4);
            const bool wide = quarn::header_field<std::uint32_t>(record, 12) != 0;
            const std::uint64_t first = g * VERTICES_PER_MASK;
            const std::uint64_t in_group = std::min(VERTICES_PER_MASK, vertex_count - first);
            if (in_group < VERTICES_PER_MASK) mask &= (std::uint64_t{1} << in_group) - 1;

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
                                    std::span<const std::uint16_t> remap, std::uint64_t mesh_index) {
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
        auto shapes =
            decode_blend_shapes(block, std::span(table.extensions).first(geometry_layout::BASE_EXTENSION_SIZE), entry);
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

ReadResult<quarn::Model> read_base_model(const ReadContext& context, const ModelRecord& model) {
    const AssetTable& assets = context.assets;
    auto data = model.location.read_data();
    if (!data) return std::unexpected(data.error());
    ByteCursor& cursor = *data;

    std::string skeleton_name;
    for (int i = 0; i < NAME_COUNT; ++i) {
        auto name = cursor.read_sized_string();
        if (!name) return std::unexpected(name.error());
        if (i == 0) skeleton_name = std::move(*name);
    }
    const auto skeleton_asset = assets.find(name_hash(skeleton_name));
    if (skeleton_asset == assets.end()) return std::unexpected(ReadError::Unsupported{});
    if (auto moved = quarn::skip(cursor, GAP_BEFORE_REMAP); !moved) return std::unexpected(moved.error());
    auto remap_count = cursor.read_u16();
    if (!remap_count) return std::unexpected(remap_count.error());
    if (skeleton_asset->second.kind() != AssetKind::Skeleton) return std::unexpected(ReadError::Unsupported{});
    auto skeleton = load_skeleton(skeleton_asset->second.location());
    if (!skeleton) return std::unexpected(skeleton.error());

    auto remap_values = cursor.read_array<std::uint16_t>(*remap_count);
    if (!remap_values) return std::unexpected(remap_values.error());
    auto remap = bone_remap_table(*remap_values);
    if (!remap) return std::unexpected(remap.error());
    if (auto moved = quarn::skip(cursor, GAP_BEHIND_REMAP); !moved) return std::unexpected(moved.error());
    auto lod_count = cursor.read_u32();
    if (!lod_count) return std::unexpected(lod_count.error());
    auto streamed = cursor.read_u32();
    if (!streamed) return std::unexpected(streamed.error());
    if (auto moved = quarn::skip(cursor, std::int64_t{*lod_count} * 4); !moved) return std::unexpected(moved.error());
    auto mesh_count = cursor.read_u32();
    if (!mesh_count) return std::unexpected(mesh_count.error());

    std::vector<MeshEntry> entries;
    // An entry takes at least 4 + 4 + 9 + 4 + 12 + 4 + 72 + 4 + 4 bytes.
    quarn::reserve_hint(entries, std::min<std::uint64_t>(*mesh_count, cursor.remaining() / 117));
    for (std::uint32_t i = 0; i < *mesh_count; ++i) {
        auto entry = read_mesh_entry(cursor, *lod_count);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    if (auto skipped = skip_trailing_blocks(cursor); !skipped) return std::unexpected(skipped.error());
    if (*streamed == 0) return std::unexpected(ReadError::Unsupported{});

    auto table = read_stream_table(cursor, ModelResourceKind::BaseModel);
    if (!table) return std::unexpected(table.error());

    quarn::Model result;
    result.skeleton = std::move(skeleton->skeleton);
    result.up_axis = quarn::UpAxis::Z;
    auto meshes = decode_skinned_meshes(model, context.stream_index(), *table, entries,
                                        [&](auto block, StreamTable& streams, const MeshEntry& entry, std::uint64_t i) {
                                            return decode_mesh(block, streams, entry, *remap, i);
                                        });
    if (!meshes) return std::unexpected(meshes.error());
    result.meshes = std::move(*meshes);
    result.materials = skinned_model_materials(context, entries);
    return result;
}

}  // namespace ombrel
