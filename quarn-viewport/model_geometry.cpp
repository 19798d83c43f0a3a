/*
 * Prepares the CPU data the model preview uploads. render_mesh feeds each mesh through
 * preview_vertices and drawable_faces. Hair objects first become ordinary meshes through
 * hair_strands_geometry, so they take the same path. bone_lines gives the vertex pairs of the bone
 * line list, and up_axis_matrix gives the model matrix. Each function reads only the indices it
 * has checked against the data it was given.
 */
#include "quarn-viewport/model_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace quarn {
namespace {

constexpr float EPSILON = 1.1920929e-7f;
constexpr Vector3 RIBBON_WIDTH{0.0f, 0.0f, 0.01f};

Vector3 add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Vectors no longer than EPSILON come back unchanged, so a zero vector stays zero instead of being
// divided by zero.
Vector3 normalise(Vector3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > EPSILON ? Vector3{v.x / length, v.y / length, v.z / length} : v;
}

}  // namespace

std::optional<std::vector<PreviewVertex>> preview_vertices(const VertexBuffer& vertices) {
    const std::uint64_t count = vertices.len();
    std::vector<PreviewVertex> out;
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Each vertex is stride bytes: the position at offset 0, the normal at NORMAL_OFFSET and the
    // first UV layer at UV_BASE. Without UVs, the UV stays as resize left it.
    const std::uint8_t* data = vertices.data().data();
    const std::uint64_t stride = vertices.stride();
    const bool has_uv = vertices.uv_layers() > 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint8_t* vertex = data + i * stride;
        std::memcpy(&out[i].position, vertex, 12);
        std::memcpy(&out[i].normal, vertex + VertexBuffer::NORMAL_OFFSET, 12);
        if (has_uv) std::memcpy(&out[i].uv, vertex + VertexBuffer::UV_BASE, 8);
    }
    return out;
}

std::vector<Face> drawable_faces(const Mesh& mesh) {
    const std::uint64_t count = mesh.vertices.len();
    std::vector<Face> faces;
    faces.reserve(mesh.faces.size());
    for (const Face& face : mesh.faces) {
        if (face[0] < count && face[1] < count && face[2] < count) faces.push_back(face);
    }
    return faces;
}

std::optional<Mesh> hair_strands_geometry(const Hair& hair) {
    // Walk once to count the segments the particles back, so the reservation is exact and bounded
    // by the data, not by the counts.
    const std::uint64_t particles = hair.particles.size();
    // With 5 particles and segments {2, 3}, the first strand adds 2 and moves p to 3. The second
    // adds min(3, 5 - 1 - 3) = 1, for 3 segments in all, the same count the second loop reaches
    // before it returns.
    std::uint64_t segments = 0;
    std::uint64_t p = 0;
    for (std::uint32_t k : hair.segments) {
        if (p >= particles) break;
        segments += std::min<std::uint64_t>(k, particles - 1 - p);
        // p is summed in 64 bits so a large k cannot wrap it.
        p += std::uint64_t{k} + 1;
    }
    Mesh mesh;
    mesh.name = hair.name;
    mesh.material = hair.material;
    try {
        mesh.faces.reserve(2 * segments);
        // Each segment has six unshared vertices and two faces.
        mesh.vertices.data().reserve(6 * segments * mesh.vertices.stride());
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    p = 0;
    for (std::uint32_t k : hair.segments) {
        for (std::uint32_t s = 0; s < k; ++s, ++p) {
            if (p + 1 >= particles) return mesh;  // the strands ran out of particles
            const Vector3 p0 = hair.particles[p];
            const Vector3 p1 = hair.particles[p + 1];
            const Vector3 t = normalise(sub(p1, p0));
            // (p0 + W) - p0 is W itself. A segment running along Z gives a zero cross product,
            // which normalise leaves at zero.
            const Vector3 na = normalise(cross(sub(add(p0, RIBBON_WIDTH), p0), t));
            const Vector3 nb = normalise(cross(sub(add(p1, RIBBON_WIDTH), p0), t));
            // The two triangles are (p0, p1, p0 + W) and (p0, p1, p1 + W); the first takes normal
            // na and the second nb.
            const Vector3 positions[6] = {p0, p1, add(p0, RIBBON_WIDTH), p0, p1, add(p1, RIBBON_WIDTH)};
            const auto first = static_cast<std::uint32_t>(mesh.vertices.len());
            for (int i = 0; i < 6; ++i) {
                const std::uint64_t v = mesh.vertices.push();
                mesh.vertices.set_position(v, positions[i]);
                mesh.vertices.set_normal(v, i < 3 ? na : nb);
            }
            mesh.faces.push_back({first, first + 1, first + 2});
            mesh.faces.push_back({first + 3, first + 4, first + 5});
        }
        ++p;  // the strand's last particle starts no segment
    }
    return mesh;
}

std::vector<Vector3> bone_lines(const Skeleton& skeleton) {
    const std::vector<Bone>& bones = skeleton.bones;
    std::vector<Vector3> lines;
    lines.reserve(2 * bones.size());
    // i-- > 0 walks from the last bone down to 0, and does nothing for an empty skeleton.
    for (std::size_t i = bones.size(); i-- > 0;) {
        const std::int32_t parent = bones[i].parent;
        if (parent >= 0 && static_cast<std::size_t>(parent) >= bones.size()) continue;
        lines.push_back(bones[i].world_position);
        // A negative parent marks a root, whose line ends at the origin.
        lines.push_back(parent < 0 ? Vector3{} : bones[parent].world_position);
    }
    return lines;
}

Matrix4x4 up_axis_matrix(UpAxis up_axis) {
    switch (up_axis) {
        case UpAxis::X: return {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
        case UpAxis::Y: return Matrix4x4::identity();
        // Z, and any value outside the enum, falls through to the matrix after the switch.
        case UpAxis::Z: break;
    }
    return {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
}

}  // namespace quarn
