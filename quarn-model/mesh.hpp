// Mesh: one drawable piece of a model: its triangles, its packed vertices, its blend shapes and
// the index of its material in the model's list.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarn-model/math.hpp"
#include "quarn-model/vertex_buffer.hpp"

namespace quarn {

// Three vertex indices into the mesh's VertexBuffer.
using Face = std::array<std::uint32_t, 3>;
// Triangles in the order the readers found them; its size counts triangles.
using FaceBuffer = std::vector<Face>;

// A shape the mesh can morph into: per moved vertex, its position offset.
struct BlendShape {
    std::string name;
    std::map<std::uint32_t, Vector3> offsets;  // by vertex index
    float target_scale = 1.0f;                 // carried to the writers only

    friend bool operator==(const BlendShape&, const BlendShape&) = default;
};

enum class SkinningMethod : std::uint8_t { Linear = 0, Quaternion = 1 };

struct Mesh {
    std::optional<std::string> name;
    std::optional<std::uint64_t> material;  // into the model's materials
    FaceBuffer faces;
    VertexBuffer vertices;
    std::vector<BlendShape> blend_shapes;
    SkinningMethod skinning_method = SkinningMethod::Linear;

    // True when every face and every blend-shape offset names a vertex of the buffer. Readers
    // check this before handing a mesh from game data on, so no writer indexes past the vertices.
    bool indices_in_range() const;

    friend bool operator==(const Mesh&, const Mesh&) = default;
};

}  // namespace quarn
