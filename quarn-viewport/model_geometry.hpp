// The CPU side of the model preview: vertices repacked into the 32-byte layout the mesh shader
// reads, the faces that may be drawn, hair strands as two-sided ribbons, the bone lines and the
// model matrix of an up axis. Data from game files is not trusted here: faces naming a missing
// vertex, strands without their particles and bones with a parent outside the skeleton are left
// out, never read past.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quarn-model/hair.hpp"
#include "quarn-model/math.hpp"
#include "quarn-model/mesh.hpp"
#include "quarn-model/model.hpp"
#include "quarn-model/skeleton.hpp"

namespace quarn {

struct PreviewVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
};
static_assert(sizeof(PreviewVertex) == 32);

// Position, normal and the first UV layer ((0, 0) without one) of every vertex; nothing when the
// memory cannot be had.
std::optional<std::vector<PreviewVertex>> preview_vertices(const VertexBuffer& vertices);

// The faces whose three indices name vertices of the buffer, in order.
std::vector<Face> drawable_faces(const Mesh& mesh);

// The ribbon mesh of a hair object: per segment two triangles 0.01 wide along Z, normals to both
// sides of the ribbon. A strand of k segments owns k + 1 particles; segments past the particles
// are left out. Nothing when the memory cannot be had.
std::optional<Mesh> hair_strands_geometry(const Hair& hair);

// Two points per bone, last bone first: its world position and its parent's (the origin for a
// root). Bones whose parent is outside the skeleton are left out.
std::vector<Vector3> bone_lines(const Skeleton& skeleton);

// Draws a model made with the given up axis with +Y up.
Matrix4x4 up_axis_matrix(UpAxis up_axis);

}  // namespace quarn
