// The large model the model-writing benchmarks share: one mesh of 1,000,000 vertices and
// 2,000,000 faces with one UV layer, one colour layer and four weights per vertex over a chain of
// bones, and one material with an albedo texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "quarn-model/model.hpp"

namespace bench {

inline constexpr std::uint64_t VERTEX_COUNT = 1'000'000;
inline constexpr std::uint64_t FACE_COUNT = 2'000'000;

inline quarn::Model large_model(std::size_t bones) {
    using namespace quarn;
    Model model;
    model.skeleton.bones.resize(bones);
    for (std::size_t b = 1; b < bones; ++b) {
        model.skeleton.bones[b].parent = std::int32_t(b - 1);
        model.skeleton.bones[b].local_position = {0.0f, 0.1f, 0.0f};
    }
    model.skeleton.generate_world_transforms();
    Mesh mesh;
    mesh.material = 0;
    mesh.vertices = VertexBuffer::with_capacity(VERTEX_COUNT, 1, 1, 4);
    for (std::uint64_t v = 0; v < VERTEX_COUNT; ++v) {
        mesh.vertices.push();
        const float f = float(v) * 0.001f;
        mesh.vertices.set_position(v, {f, f * 0.5f, -f});
        mesh.vertices.set_normal(v, {0.0f, 0.6f, 0.8f});
        mesh.vertices.set_uv(v, 0, {f - float(std::uint64_t(f)), 0.25f});
        for (std::uint64_t slot = 0; slot < 4; ++slot) {
            mesh.vertices.set_weight(v, slot, {std::uint16_t((v + slot * 7) % bones), 0.25f});
        }
        mesh.vertices.set_colour(v, 0, {255, std::uint8_t(v), 0, 255});
    }
    mesh.faces.reserve(FACE_COUNT);
    for (std::uint64_t f = 0; f < FACE_COUNT; ++f) {
        const auto a = std::uint32_t(f % (VERTEX_COUNT - 2));
        mesh.faces.push_back({a, a + 1, a + 2});
    }
    model.meshes.push_back(std::move(mesh));
    model.materials.push_back({"material", {{"textures/albedo.png", MaterialTextureRefUsage::Albedo, "", 1}}, {}});
    return model;
}

}  // namespace bench
