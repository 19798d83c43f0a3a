// The vertex streams both skinned model kinds share ("basemodel" and "deformmodel"): packed
// positions, normals, one or two UV layers and the faces, read from the geometry block through the
// resource's one stream table. Each read advances the table's cursor for that stream, so the
// next mesh continues behind the previous one. The weights, which the two kinds store
// differently, are left to their readers, which take their streams with take_stream.
#pragma once

#include <cstdint>
#include <span>

#include "quarn-model/mesh.hpp"
#include "src/model_geometry.hpp"
#include "src/read_error.hpp"

namespace ombrel {

// Layout flag of a skinned table: the vertices carry a second UV layer.
inline constexpr std::uint16_t kSecondUvLayerFlag = 0x40;

// The `count` records of `size` bytes at the cursor `offset` of the block; the cursor then stands
// behind them. Taking nothing never fails. Errors: Io "failed to fill whole buffer" when they run
// past the block, Io invalid seek when the end overflows.
ReadResult<std::span<const std::uint8_t>> take_stream(std::span<const std::uint8_t> block, std::uint64_t& offset,
                                                      std::uint64_t count, std::uint64_t size);

// The buffer of a skinned mesh: no colour layer, two UV layers when the table says so (else one),
// `weights` slots per vertex.
quarn::VertexBuffer skinned_vertex_buffer(const StreamTable& table, std::uint64_t weights);

// Sizes `vertices` to the record's vertex count and fills position (always packed, with the
// record's bias and scale), normal, UV layer 0 (f32 for kind 0x8000, else packed) and, when the
// buffer has two layers, UV layer 1 (packed, with the same UV bias and scale). Every stream is
// checked against the block before the buffer grows.
ReadResult<void> decode_skinned_vertices(std::span<const std::uint8_t> block, StreamTable& table,
                                         const MeshRecord& record, quarn::VertexBuffer& vertices);

// `face_count` faces of three u16 from the table's face cursor.
ReadResult<quarn::FaceBuffer> decode_skinned_faces(std::span<const std::uint8_t> block, StreamTable& table,
                                                   std::uint64_t face_count);

}  // namespace ombrel
