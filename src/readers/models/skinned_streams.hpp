// The vertex streams both skinned model kinds share ("basemodel" and "deformmodel"): packed
// positions, normals, one or two UV layers and the faces, read from the geometry block through the
// resource's one stream table. Each read advances the table's cursor for that stream, so the
// next mesh continues behind the previous one. The weights, which the two kinds store
// differently, are left to their readers, which take their streams with take_stream
// (model_geometry.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn-model/material.hpp"
#include "quarn-model/mesh.hpp"
#include "src/archive/read_error.hpp"
#include "src/readers/entry_bounds.hpp"
#include "src/readers/material_asset.hpp"
#include "src/readers/models/model_geometry.hpp"
#include "src/readers/read_context.hpp"

namespace ombrel {

// Layout flag of a skinned table: the vertices carry a second UV layer.
inline constexpr std::uint16_t SECOND_UV_LAYER_FLAG = 0x40;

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

// Every mesh of a skinned model, decoded from the geometry block that the stream database holds
// under the entry's stream hash with `decode(block, table, entry, index)`. No entries read no block.
template <class Entry, class Decode>
ReadResult<std::vector<quarn::Mesh>> decode_skinned_meshes(const ModelRecord& model, const StreamDbIndex& streams,
                                                           StreamTable& table, const std::vector<Entry>& entries,
                                                           Decode decode) {
    std::vector<quarn::Mesh> meshes;
    if (entries.empty()) return meshes;
    if (auto fits = MODEL_ENTRY.admit(table.head.block_size); !fits) return std::unexpected(fits.error());
    auto block = streams.read(model.location.stream_hash << 4, table.head.block_size);
    if (!block) return std::unexpected(block.error());
    meshes.reserve(entries.size());
    for (std::uint64_t i = 0; i < entries.size(); ++i) {
        auto mesh = decode(block->data(), table, entries[i], i);
        if (!mesh) return std::unexpected(mesh.error());
        meshes.push_back(std::move(*mesh));
    }
    return meshes;
}

// The materials named by the mesh entries, in entry order. Called last, so a model that fails to
// read writes no textures.
template <class Entry>
std::vector<quarn::Material> skinned_model_materials(const ReadContext& context, std::vector<Entry>& entries) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& entry : entries) names.push_back(std::move(entry.material));
    return read_materials_by_name(context, names);
}

}  // namespace ombrel
