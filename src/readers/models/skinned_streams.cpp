/*
 * Decodes the vertex and face streams that skinned meshes share, reading from the geometry block
 * through one stream table. decode_skinned_vertices takes each stream it needs with take_stream,
 * which moves that stream's cursor in the table, before it sizes and fills the buffer. A failing
 * take therefore leaves the buffer unchanged, but cursors taken earlier in the same call stay
 * advanced. The number of UV layers in the buffer, set by skinned_vertex_buffer from the table's
 * flag, decides whether the second UV stream is taken. Faces come separately, from the table's
 * face cursor.
 */
#include "src/readers/models/skinned_streams.hpp"

#include "quarn-utils/cursor_steps.hpp"
#include "src/readers/models/packed_vertex.hpp"

namespace ombrel {

namespace {

using namespace geometry_layout;

// Both UV layers use the record's single UV bias and scale.
quarn::Vector2 packed_uv(std::span<const std::uint8_t> at, const MeshRecord& record) {
    return {unpack_coordinate(quarn::header_field<std::uint16_t>(at, 0), record.uv_scale, record.uv_bias.x),
            unpack_coordinate(quarn::header_field<std::uint16_t>(at, 2), record.uv_scale, record.uv_bias.y)};
}

}  // namespace

quarn::VertexBuffer skinned_vertex_buffer(const StreamTable& table, std::uint64_t weights) {
    const bool second_uv = (table.head.layout_flags & SECOND_UV_LAYER_FLAG) != 0;
    // The buffer has 0 colour layers, then the UV layer count, then the weight slots per vertex.
    return quarn::VertexBuffer(0, second_uv ? 2 : 1, weights);
}

ReadResult<void> decode_skinned_vertices(std::span<const std::uint8_t> block, StreamTable& table,
                                         const MeshRecord& record, quarn::VertexBuffer& vertices) {
    const std::uint64_t count = record.vertex_count;
    // Only kind 0x8000 means f32 UVs. Any other kind, including 0 for an unlisted stream, is read
    // as packed 4-byte UVs.
    const bool float_uvs = table.uv_kind == UV_FLOAT;
    // The buffer decides this, not the table, so the buffer should come from skinned_vertex_buffer
    // built from this same table.
    const bool second_uv = vertices.uv_layers() > 1;
    // Positions are always read as packed 8-byte records, whatever position_kind says.
    auto positions = take_stream(block, table.position_offset, count, PACKED_POSITION_SIZE);
    if (!positions) return std::unexpected(positions.error());
    auto normals = take_stream(block, table.normal_offset, count, NORMAL_SIZE);
    if (!normals) return std::unexpected(normals.error());
    auto uvs = take_stream(block, table.uv_offset, count, float_uvs ? FLOAT_UV_SIZE : PACKED_UV_SIZE);
    if (!uvs) return std::unexpected(uvs.error());
    std::span<const std::uint8_t> uvs1;
    if (second_uv) {
        auto taken = take_stream(block, table.uv1_offset, count, PACKED_UV_SIZE);
        if (!taken) return std::unexpected(taken.error());
        uvs1 = *taken;
    }

    // Resizing happens only after every take has succeeded, so a short block leaves the buffer
    // unchanged.
    vertices.data().resize(count * vertices.stride());
    for (std::uint64_t v = 0; v < count; ++v) {
        const auto at = positions->subspan(v * PACKED_POSITION_SIZE);
        vertices.set_position(v, {
                                     unpack_coordinate(quarn::header_field<std::uint16_t>(at, 0), record.position_scale,
                                                       record.position_bias.x),
                                     unpack_coordinate(quarn::header_field<std::uint16_t>(at, 2), record.position_scale,
                                                       record.position_bias.y),
                                     unpack_coordinate(quarn::header_field<std::uint16_t>(at, 4), record.position_scale,
                                                       record.position_bias.z),
                                 });
    }
    for (std::uint64_t v = 0; v < count; ++v) {
        // Only the low 4 bytes of each 8-byte normal record are read here. The bits above them are
        // left to the weight readers.
        vertices.set_normal(v, unpack_normal(quarn::header_field<std::uint32_t>(*normals, v * NORMAL_SIZE)));
    }
    for (std::uint64_t v = 0; v < count; ++v) {
        if (float_uvs) {
            const auto at = uvs->subspan(v * FLOAT_UV_SIZE);
            vertices.set_uv(v, 0, {quarn::header_field<float>(at, 0), quarn::header_field<float>(at, 4)});
        } else {
            vertices.set_uv(v, 0, packed_uv(uvs->subspan(v * PACKED_UV_SIZE), record));
        }
    }
    if (second_uv) {
        for (std::uint64_t v = 0; v < count; ++v)
            vertices.set_uv(v, 1, packed_uv(uvs1.subspan(v * PACKED_UV_SIZE), record));
    }
    return {};
}

ReadResult<quarn::FaceBuffer> decode_skinned_faces(std::span<const std::uint8_t> block, StreamTable& table,
                                                   std::uint64_t face_count) {
    // For example, 100 faces take 600 bytes and move face_offset 600 bytes on for the next mesh.
    auto stored = take_stream(block, table.face_offset, face_count, FACE_SIZE);
    if (!stored) return std::unexpected(stored.error());
    quarn::FaceBuffer faces(face_count);
    for (std::uint64_t f = 0; f < face_count; ++f) {
        const auto at = stored->subspan(f * FACE_SIZE);
        faces[f] = {quarn::header_field<std::uint16_t>(at, 0), quarn::header_field<std::uint16_t>(at, 2),
                    quarn::header_field<std::uint16_t>(at, 4)};
    }
    return faces;
}

}  // namespace ombrel
