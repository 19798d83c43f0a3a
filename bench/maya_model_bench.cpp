// Writing a skinned mesh as a Maya scene and bind script: 100,000 vertices (one UV layer, one
// colour layer, four weight slots) over 64 influences, 200,000 faces. The bind script's weight
// matrix has a value per vertex and influence, 6,400,000 in all, written value by value.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "quarn-model/model.hpp"

namespace {

// The weight matrix written into the bind script grows with both counts, since it holds one value
// per vertex and influence.
constexpr std::uint32_t VERTEX_COUNT = 100'000;
constexpr std::uint32_t FACE_COUNT = 200'000;
constexpr std::uint16_t INFLUENCE_COUNT = 64;

// Builds a chain skeleton: bone i's parent is i − 1. Bone 0 gets −1 and each later bone hangs
// under the one before it.
quarn::Model skinned_mesh() {
    quarn::Model model;
    for (std::uint16_t i = 0; i < INFLUENCE_COUNT; ++i) {
        auto& bone = model.skeleton.bones.emplace_back();
        bone.name = "bone_" + std::to_string(i);
        bone.parent = std::int32_t(i) - 1;
    }
    model.materials.push_back({"body", {{"textures/body", quarn::MaterialTextureRefUsage::Albedo, "", 1}}, {}});
    auto& mesh = model.meshes.emplace_back();
    mesh.material = 0;
    mesh.vertices = quarn::VertexBuffer(1, 1, 4);
    auto& vertices = mesh.vertices;
    // Sizes the vertex data once, before the fill loop, so the loop only writes into existing
    // bytes.
    vertices.data().resize(std::uint64_t(VERTEX_COUNT) * vertices.stride());
    for (std::uint32_t v = 0; v < VERTEX_COUNT; ++v) {
        const float f = float(v);
        vertices.set_position(v, {f * 0.01f, f * 0.5f, -f});
        vertices.set_normal(v, {0.0f, 0.0f, 1.0f});
        vertices.set_uv(v, 0, {f * 0.00001f, 0.5f});
        // The third colour channel takes the low 8 bits of the index, so it repeats every 256
        // vertices.
        vertices.set_colour(v, 0, {255, 128, std::uint8_t(v), 255});
        for (std::uint64_t slot = 0; slot < 4; ++slot) {
            // The four slots name influences v to v + 3 modulo 64, each weighted 0.25, so they sum
            // to 1. For example, vertex 62 names 62, 63, 0 and 1.
            vertices.set_weight(v, slot, {std::uint16_t((v + slot) % INFLUENCE_COUNT), 0.25f});
        }
    }
    mesh.faces.reserve(FACE_COUNT);
    for (std::uint32_t f = 0; f < FACE_COUNT; ++f) {
        // Faces come in pairs over the same triangle (a, a + 1, a + 2). The modulo wraps the last
        // one: f = 199,999 gives a = 99,999 and vertices 99,999, 0, 1.
        const std::uint32_t a = f / 2;
        mesh.faces.push_back({a, (a + 1) % VERTEX_COUNT, (a + 2) % VERTEX_COUNT});
    }
    return model;
}

void save_maya_scene_and_bind_script(benchmark::State& state) {
    const auto model = skinned_mesh();
    // Every iteration saves to the same base path, so later runs replace the earlier files.
    const auto folder = std::filesystem::temp_directory_path() / "ombrel_maya_model_bench";
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        if (auto saved = model.save(folder / "skinned", quarn::ModelFileType::Maya); !saved) {
            state.SkipWithError(saved.error().to_string().c_str());
            // Stops at the first failed save, so the byte count below comes from at most the
            // iterations that ran.
            break;
        }
    }
    // With an error code, file_size does not throw. The bytes are reported only if the code is
    // clear after both reads.
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(folder / "skinned.ma", ignored) +
                       std::filesystem::file_size(folder / "skinned_BIND.mel", ignored);
    if (!ignored) state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    // Removes the folder only after the sizes are read.
    std::filesystem::remove_all(folder);
}

BENCHMARK(save_maya_scene_and_bind_script)->Unit(benchmark::kMillisecond);

}  // namespace
